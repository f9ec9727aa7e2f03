/*
 * The thread that calls PushCycle and the follower thread share two rings, one of cycle entries
 * and one of their levels. Counters only grow and are reduced modulo the ring size on access, so
 * written minus read is what is still waiting. Follow alternates draining with a sleep until
 * StopFollowing sets the flag and joins.
 */
#include "realtime_recording.h"

#include <algorithm>

#include "clock.h"

namespace {

constexpr double kDrainMs = 2;
constexpr double kTickMs = 50;

}  // namespace

RealtimeRecording::RealtimeRecording(double rate)
    : LevelRecording(rate),
      cycles_(std::make_unique<std::array<Cycle, kCycles>>()),
      levels_(kLevels) {
  // PushCycle cuts a cycle to this many frames, so resizing in Drain never reallocates.
  drained_.reserve(kMaxCycleFrames);
}

RealtimeRecording::~RealtimeRecording() { StopFollowing(); }

void RealtimeRecording::StartFollowing() {
  follower_ = std::thread([this] { Follow(); });
}

void RealtimeRecording::StopFollowing() {
  stopping_ = true;
  if (follower_.joinable()) follower_.join();
}

void RealtimeRecording::PushCycle(std::span<const float> levels, double firstPlayedMs) noexcept {
  const uint64_t cycle = cyclesWritten_.load(std::memory_order_relaxed);
  const uint64_t frames = std::min<uint64_t>(levels.size(), kMaxCycleFrames);
  // Either ring may be the full one: with 4096 cycles unread, or too few free levels, nothing is
  // written.
  if (cycle - cyclesRead_.load(std::memory_order_acquire) >= kCycles ||
      levelsWritten_ + frames - levelsFreed_.load(std::memory_order_acquire) > kLevels)
    return;
  for (uint64_t i = 0; i < frames; ++i) levels_[(levelsWritten_ + i) % kLevels] = levels[i];
  levelsWritten_ += frames;
  (*cycles_)[cycle % kCycles] = {static_cast<uint32_t>(frames), firstPlayedMs};
  // Release order publishes the levels and the entry written above along with the count.
  cyclesWritten_.store(cycle + 1, std::memory_order_release);
}

void RealtimeRecording::Drain() {
  const uint64_t written = cyclesWritten_.load(std::memory_order_acquire);
  for (uint64_t cycle = cyclesRead_.load(std::memory_order_relaxed); cycle < written; ++cycle) {
    const Cycle& taken = (*cycles_)[cycle % kCycles];
    drained_.resize(taken.frames);
    for (uint32_t i = 0; i < taken.frames; ++i) drained_[i] = levels_[(levelsRead_ + i) % kLevels];
    levelsRead_ += taken.frames;
    // Stored after the copy, since the writer may reuse these slots at once.
    levelsFreed_.store(levelsRead_, std::memory_order_release);
    cyclesRead_.store(cycle + 1, std::memory_order_release);
    Append(drained_, taken.firstPlayedMs);
  }
}

void RealtimeRecording::Follow() {
  double nextTick = NowMs();
  while (!stopping_) {
    Drain();
    if (NowMs() >= nextTick) {
      Tick();
      // Counted from the end of Tick, so a slow one delays the next instead of bunching them.
      nextTick = NowMs() + kTickMs;
    }
    SleepMs(kDrainMs);
  }
}
