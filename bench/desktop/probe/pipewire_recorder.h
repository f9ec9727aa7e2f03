#pragma once

#include <array>

#include "../pipewire/stereo_stream.h"
#include "realtime_recording.h"

// Records the default sink's output on PipeWire through a capture stream of the probe's
// own (stream.capture.sink), rendering nothing and asking for no quantum, so the graph
// runs at what the programs ask. A frame's time is the graph's: the cycle's time report
// (pw_stream_get_time_n, on the monotonic clock the probes use) less the delay from the
// sink to the stream.
class PipeWireRecorder : public RealtimeRecording {
 public:
  static constexpr double kRate = 48000;  // the private desktop's graph

  PipeWireRecorder();  // throws when no PipeWire daemon answers
  ~PipeWireRecorder() override { StopFollowing(); }
  PipeWireRecorder(const PipeWireRecorder&) = delete;
  PipeWireRecorder& operator=(const PipeWireRecorder&) = delete;

 private:
  void StopStream() override { stream_.SetActive(false); }
  void StartStream() override { stream_.SetActive(true); }
  static void OnProcess(void* self);

  PipeWireStereoStream stream_;
  std::array<float, kMaxCycleFrames> cycleLevels_{};  // the process thread's own
};
