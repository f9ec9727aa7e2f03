#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// A recording of what a sound server played, as one level a frame (the larger magnitude of
// the two channels), with when each frame was played on the probes' clock (clock.h). Every
// block of frames that comes in may say when its first frame was played: frame i was
// played at origin + i / rate, and each such block gives an estimate of the origin. The
// origin moves when a server's latency changes and drifts a little, so a frame's time comes
// from the estimates of the blocks around it.
class LevelRecording {
 public:
  explicit LevelRecording(double rate);
  virtual ~LevelRecording() = default;
  LevelRecording(const LevelRecording&) = delete;
  LevelRecording& operator=(const LevelRecording&) = delete;

  // The first frame played at or after `fromMs` whose level reaches `level`, as the time it
  // was played; nothing when none comes within `timeoutMs`.
  std::optional<double> OnsetAfter(double fromMs, float level, double timeoutMs);
  // Waits until the last `quietMs` stayed below `level`; false when `timeoutMs` passes first.
  bool WaitQuiet(float level, double quietMs, double timeoutMs);

  // Stops recording for a while, so that the server's work for the recorder stays out of a
  // CPU figure, and goes on: the frames that come after a pause have origins of their own.
  void Pause();
  void Resume();

 protected:
  // The next frames' levels, and when the first of them was played where that is known.
  void Append(std::span<const float> levels, std::optional<double> firstPlayedMs);
  virtual void StopStream() = 0;
  virtual void StartStream() = 0;

 private:
  // The caller holds mutex_ for these.
  [[nodiscard]] double OriginNear(int64_t frame) const;
  [[nodiscard]] double FrameTime(int64_t frame) const;
  [[nodiscard]] int64_t FrameAt(double timeMs) const;
  bool WaitForFrame(std::unique_lock<std::mutex>& lock, int64_t frame, double deadlineMs);

  double rate_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> levels_;
  struct Origin {
    int64_t frame;  // the first frame of the block
    double ms;
  };
  std::vector<Origin> origins_;               // one estimate per block that had one
  std::vector<std::ptrdiff_t> resumedAt_{0};  // where in origins_ each stretch of recording starts
};
