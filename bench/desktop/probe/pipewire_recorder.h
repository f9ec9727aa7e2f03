#pragma once

#include <pipewire/pipewire.h>

#include <array>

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
  ~PipeWireRecorder() override;
  PipeWireRecorder(const PipeWireRecorder&) = delete;
  PipeWireRecorder& operator=(const PipeWireRecorder&) = delete;

 private:
  void StopStream() override { SetActive(false); }
  void StartStream() override { SetActive(true); }
  void SetActive(bool active);
  static void OnProcess(void* self);

  pw_thread_loop* loop_;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  pw_stream_events events_{};
  spa_hook listener_{};
  std::array<float, kMaxCycleFrames> cycleLevels_{};  // the process thread's own
};
