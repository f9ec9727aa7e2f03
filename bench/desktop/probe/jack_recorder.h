#pragma once

#include <jack/jack.h>

#include <array>
#include <mutex>
#include <set>
#include <string>

#include "realtime_recording.h"

// Records what the programs on the default JACK server play: a client of the probe's own
// takes every audio output port but the system's into its two inputs, the first port of
// each client into the left one and the second into the right. A frame's time is JACK's
// own: the frame time of the cycle it came in (jack_last_frame_time, jack_frames_to_time),
// plus the playback latency of the system's ports, moved onto the probes' clock.
class JackRecorder : public RealtimeRecording {
 public:
  JackRecorder() : JackRecorder(OpenClient()) {}  // throws when no JACK server answers
  ~JackRecorder() override;
  JackRecorder(const JackRecorder&) = delete;
  JackRecorder& operator=(const JackRecorder&) = delete;

  [[nodiscard]] double PlaybackLatencyMs() const { return playbackLatencyMs_; }

 private:
  static jack_client_t* OpenClient();
  explicit JackRecorder(jack_client_t* client);
  // Out of the server's graph and back, connected again.
  void StopStream() override;
  void StartStream() override;
  void Tick() override { ConnectNewPorts(); }
  static int Process(jack_nframes_t frames, void* self);
  void ConnectNewPorts();

  jack_client_t* client_;
  std::array<jack_port_t*, 2> inputs_{};
  std::array<float, kMaxCycleFrames> cycleLevels_{};  // the process thread's own
  double clockOffsetMs_ = 0;                          // the probes' clock less JACK's
  double playbackLatencyMs_ = 0;
  std::mutex connecting_;
  bool active_ = false;  // these two under connecting_
  std::set<std::string> connected_;
};
