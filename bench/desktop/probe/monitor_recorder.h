#pragma once

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Records a PulseAudio source (the null sink's monitor) from construction on, and tells when
// each recorded frame was played on the sink. The time of a frame comes from the stream's
// own timing (the latency PulseAudio reports for the data not yet read), never from when a
// read returned: frame i was played at origin + i / rate, and every read gives an estimate
// of the origin. The origin moves when the sink's latency changes and drifts a little, so
// a frame's time comes from the estimates of the reads around it.
class MonitorRecorder {
 public:
  static constexpr double kRate = 44100;

  explicit MonitorRecorder(const std::string& source);
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // The first frame played at or after `fromMs` whose level reaches `level`, as the time it
  // was played; nothing when none comes within `timeoutMs`.
  std::optional<double> OnsetAfter(double fromMs, float level, double timeoutMs);
  // Waits until the last `quietMs` stayed below `level`; false when `timeoutMs` passes first.
  bool WaitQuiet(float level, double quietMs, double timeoutMs);

 private:
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnRead(pa_stream* stream, size_t bytes, void* self);
  void Append(const float* frames, size_t count);
  // The caller holds mutex_ for these.
  [[nodiscard]] double OriginNear(int64_t frame) const;
  [[nodiscard]] double FrameTime(int64_t frame) const;
  [[nodiscard]] int64_t FrameAt(double timeMs) const;
  bool WaitForFrame(std::unique_lock<std::mutex>& lock, int64_t frame, double deadlineMs);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> levels_;  // per frame: the larger magnitude of the two channels
  struct Origin {
    int64_t frame;  // the first frame of the read
    double ms;
  };
  std::vector<Origin> origins_;  // one estimate per read
};
