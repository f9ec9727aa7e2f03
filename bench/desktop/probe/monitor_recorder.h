#pragma once

#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

#include "level_recording.h"

// Records a PulseAudio source (the null sink's monitor, also through pipewire-pulse) from
// construction on. The time a frame was played comes from the stream's own timing (the
// latency PulseAudio reports for the data not yet read), never from when a read returned.
class MonitorRecorder : public LevelRecording {
 public:
  static constexpr double kRate = 44100;

  explicit MonitorRecorder(const std::string& source);
  ~MonitorRecorder() override;
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

 private:
  // A corked stream would still hold the source at its short fragments, and the server
  // working for it; the recording stops by leaving the source.
  void StopStream() override;
  void StartStream() override;
  bool ConnectStream();  // the caller holds the loop's lock
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnRead(pa_stream* stream, size_t bytes, void* self);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  std::string source_;
  pa_stream* stream_ = nullptr;
  std::vector<float> levels_;  // the read's, reused
};
