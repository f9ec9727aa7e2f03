#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "level_recording.h"

// Records what the programs on the default JACK server play: a client of the probe's own
// takes every audio output port but the system's into its two inputs, the first port of
// each client into the left one and the second into the right. A frame's time is JACK's
// own: the frame time of the cycle it came in (jack_last_frame_time, jack_frames_to_time),
// plus the playback latency of the system's ports, moved onto the probes' clock.
class JackRecorder : public LevelRecording {
 public:
  JackRecorder() : JackRecorder(OpenClient()) {}  // throws when no JACK server answers
  ~JackRecorder() override;
  JackRecorder(const JackRecorder&) = delete;
  JackRecorder& operator=(const JackRecorder&) = delete;

  [[nodiscard]] double PlaybackLatencyMs() const { return playbackLatencyMs_; }

 private:
  struct Block {
    jack_nframes_t frames;
    jack_time_t startUs;  // on JACK's clock
  };
  static constexpr size_t kMaxFrames = 8192;

  static jack_client_t* OpenClient();
  explicit JackRecorder(jack_client_t* client);
  static int Process(jack_nframes_t frames, void* self);
  void Follow();  // the probe's thread: hands the cycles on, and connects new programs
  void Drain();
  void ConnectNewPorts();

  jack_client_t* client_;
  std::array<jack_port_t*, 2> inputs_{};
  jack_ringbuffer_t* ring_ = nullptr;
  std::array<float, kMaxFrames> cycleLevels_{};  // the process thread's own
  std::vector<float> drained_;
  std::set<std::string> connected_;
  double clockOffsetMs_ = 0;  // the probes' clock less JACK's
  double playbackLatencyMs_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread follower_;
};
