#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "level_recording.h"

// A recording fed from a sound server's real-time thread: each cycle's levels, with when
// its first frame was played, go through a ring of the recording's own (one writer, one
// reader, no lock) to a thread of the probe's, which appends them.
class RealtimeRecording : public LevelRecording {
 public:
  static constexpr uint32_t kMaxCycleFrames = 8192;

  explicit RealtimeRecording(double rate);
  ~RealtimeRecording() override;  // the derived class calls StopFollowing first
  RealtimeRecording(const RealtimeRecording&) = delete;
  RealtimeRecording& operator=(const RealtimeRecording&) = delete;

 protected:
  void StartFollowing();
  void StopFollowing();
  // On the server's thread; a cycle that finds the ring full is dropped.
  void PushCycle(std::span<const float> levels, double firstPlayedMs) noexcept;
  // On the probe's thread, every 50 ms or so.
  virtual void Tick() {}

 private:
  struct Cycle {
    uint32_t frames;
    double firstPlayedMs;
  };
  static constexpr uint64_t kCycles = 1 << 12;
  static constexpr uint64_t kLevels = 1 << 22;  // over a minute of frames

  void Follow();
  void Drain();

  std::unique_ptr<std::array<Cycle, kCycles>> cycles_;
  std::vector<float> levels_;  // kLevels, a ring
  std::atomic<uint64_t> cyclesWritten_{0};
  std::atomic<uint64_t> cyclesRead_{0};
  uint64_t levelsWritten_ = 0;  // the writer's
  uint64_t levelsRead_ = 0;     // the reader's; the writer knows it from cyclesRead_'s frames
  std::atomic<uint64_t> levelsFreed_{0};
  std::vector<float> drained_;
  std::atomic<bool> stopping_{false};
  std::thread follower_;
};
