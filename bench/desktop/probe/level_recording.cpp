/*
 * Turns blocks of levels into a timeline that a waiting thread can search. Append stores the
 * levels and an origin for each timed block, then wakes the waiters. OnsetAfter and WaitQuiet walk
 * the frames in order under the same mutex, sleeping in WaitForFrame when they reach the end.
 * FrameAt turns a time into a frame and FrameTime turns it back, both through OriginNear's median
 * of nearby estimates.
 */
#include "level_recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "clock.h"

namespace {

// About 0.2 s of blocks on either side at 64 frames a block.
constexpr std::ptrdiff_t kOriginBlocks = 150;
// A launch records for a few minutes; a longer one only makes the storage grow.
constexpr double kReservedSeconds = 300;
constexpr double kReservedBlockFrames = 64;

}  // namespace

LevelRecording::LevelRecording(double rate) : rate_(rate) {
  levels_.reserve(static_cast<size_t>(rate * kReservedSeconds));
  origins_.reserve(static_cast<size_t>(rate * kReservedSeconds / kReservedBlockFrames));
}

void LevelRecording::Append(std::span<const float> levels, std::optional<double> firstPlayedMs) {
  {
    const std::lock_guard lock(mutex_);
    const auto frame = static_cast<int64_t>(levels_.size());
    // The index is taken before the insert, so it names the block's first frame: at 48000 Hz,
    // frame 4800 played at 1100 ms gives an origin of 1000 ms.
    if (firstPlayedMs)
      origins_.push_back({frame, *firstPlayedMs - static_cast<double>(frame) / rate_ * 1e3});
    levels_.insert(levels_.end(), levels.begin(), levels.end());
  }
  arrived_.notify_all();
}

void LevelRecording::Pause() { StopStream(); }

void LevelRecording::Resume() {
  {
    const std::lock_guard lock(mutex_);
    // Marked before the stream starts, so the first origin to come already falls in the new
    // stretch.
    resumedAt_.push_back(std::ssize(origins_));
  }
  StartStream();
}

double LevelRecording::OriginNear(int64_t frame) const {
  if (origins_.empty()) return NowMs();
  const auto at =
      std::lower_bound(origins_.begin(), origins_.end(), frame,
                       [](const Origin& origin, int64_t f) { return origin.frame < f; });
  // Only the estimates of the frame's own stretch of recording (the last one that has any
  // for a frame past the end); the median leaves out blocks whose timing came late.
  const auto position = std::min<std::ptrdiff_t>(at - origins_.begin(), std::ssize(origins_) - 1);
  // resumedAt_ opens with 0, so an entry at or below position exists to step back to. With starts
  // {0, 400}, 1000 origins and position 420, the range taken is 400 to 570, not 270 to 570.
  const auto stretch = std::upper_bound(resumedAt_.begin(), resumedAt_.end(), position);
  const std::ptrdiff_t stretchStart = *(stretch - 1);
  const std::ptrdiff_t stretchEnd = stretch == resumedAt_.end() ? std::ssize(origins_) : *stretch;
  const auto from = std::max<std::ptrdiff_t>(stretchStart, position - kOriginBlocks);
  const auto to = std::min<std::ptrdiff_t>(stretchEnd, position + kOriginBlocks);
  std::vector<double> near;
  for (auto i = from; i < to; ++i) near.push_back(origins_[static_cast<size_t>(i)].ms);
  if (near.empty()) return origins_.back().ms;
  std::nth_element(near.begin(), near.begin() + std::ssize(near) / 2, near.end());
  return near[near.size() / 2];
}

double LevelRecording::FrameTime(int64_t frame) const {
  return OriginNear(frame) + static_cast<double>(frame) / rate_ * 1e3;
}

int64_t LevelRecording::FrameAt(double timeMs) const {
  const auto latest = static_cast<int64_t>(levels_.size());
  // Rounds up, so a time between two frames gives the later one.
  return static_cast<int64_t>(std::ceil((timeMs - OriginNear(latest)) * rate_ / 1e3));
}

bool LevelRecording::WaitForFrame(std::unique_lock<std::mutex>& lock, int64_t frame,
                                  double deadlineMs) {
  while (static_cast<int64_t>(levels_.size()) <= frame) {
    if (NowMs() >= deadlineMs) return false;
    // The wait lets go of the mutex so that Append can get in; the 5 ms limit keeps the deadline
    // checked when nothing arrives.
    arrived_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

std::optional<double> LevelRecording::OnsetAfter(double fromMs, float level, double timeoutMs) {
  std::unique_lock lock(mutex_);
  const int64_t first = std::max<int64_t>(0, FrameAt(fromMs));
  const int64_t last = FrameAt(fromMs + timeoutMs);
  // Some slack past the last frame's time: a server delivers a little after it plays.
  const double deadline = fromMs + timeoutMs + 500;
  for (int64_t frame = first; frame <= last; ++frame) {
    if (!WaitForFrame(lock, frame, deadline)) return std::nullopt;
    if (levels_[static_cast<size_t>(frame)] >= level) return FrameTime(frame);
  }
  return std::nullopt;
}

bool LevelRecording::WaitQuiet(float level, double quietMs, double timeoutMs) {
  const auto window = static_cast<int64_t>(quietMs * rate_ / 1e3);
  const double deadline = NowMs() + timeoutMs;
  std::unique_lock lock(mutex_);
  // Frames already recorded count, so a recording that has been quiet long enough returns without
  // waiting.
  int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(levels_.size()) - window);
  int64_t quietFrom = frame;
  while (frame - quietFrom < window) {
    if (!WaitForFrame(lock, frame, deadline)) return false;
    // A loud frame restarts the count behind itself: for 150 ms at 44100 Hz, 6615 quiet frames
    // must follow it.
    if (levels_[static_cast<size_t>(frame)] >= level) quietFrom = frame + 1;
    ++frame;
  }
  return true;
}
