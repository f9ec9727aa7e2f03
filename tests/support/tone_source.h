#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "midi/output/audio/audio_stream.h"

namespace testing_support {

// A period source of a test's own, in place of the synthesizer: A4 at 440 Hz while the test
// holds a note, silence otherwise. Like the synthesizer's renderer, it answers idle once it
// has been silent, with no message, for `idleFrames`, and a press or a release is a message.
class ToneSource : public midi::output::PeriodSource {
 public:
  static constexpr double kPitch = 440;

  explicit ToneSource(int64_t idleFrames) : idleFrames_(idleFrames) {}

  // Before the stream starts: the rate it plays at.
  void SetSampleRate(double rate) { step_ = 2 * std::numbers::pi * kPitch / rate; }
  // From the test's thread; the stream's Wake follows, as a send's does.
  void Press() { Message(true); }
  void Release() { Message(false); }

  bool Render(int frames, float* left, float* right) noexcept override {
    const uint32_t messages = messages_.load();
    const bool sounding = sounding_.load();
    if (messages != seen_.load(std::memory_order_relaxed) || sounding) {
      seen_.store(messages, std::memory_order_relaxed);
      silentFrames_ = 0;
    } else {
      silentFrames_ += frames;
    }
    for (int frame = 0; frame < frames; ++frame) {
      const float sample = sounding ? static_cast<float>(0.25 * std::sin(phase_)) : 0.0F;
      phase_ = std::fmod(phase_ + step_, 2 * std::numbers::pi);
      left[frame] = sample;
      right[frame] = sample;
    }
    rendered_.fetch_add(frames, std::memory_order_relaxed);
    return silentFrames_ >= idleFrames_;
  }

  [[nodiscard]] bool MessageSinceIdle() const noexcept override {
    return messages_.load() != seen_.load(std::memory_order_relaxed);
  }

  // How many frames the stream has pulled so far.
  [[nodiscard]] int64_t RenderedFrames() const { return rendered_.load(); }

 private:
  void Message(bool sounding) {
    sounding_.store(sounding);
    messages_.fetch_add(1);
  }

  int64_t idleFrames_;
  double step_ = 2 * std::numbers::pi * kPitch / 48000;
  std::atomic<bool> sounding_{false};
  std::atomic<uint32_t> messages_{0};
  std::atomic<int64_t> rendered_{0};
  // The stream's thread's own, but for seen_, which MessageSinceIdle reads from another.
  std::atomic<uint32_t> seen_{0};
  int64_t silentFrames_ = 0;
  double phase_ = 0;
};

}  // namespace testing_support
