/*
 * Renders the synth into the stream's two buffers and answers whether the stream may pause. The
 * sender raises messages_ and Render compares it with seen_, so either sound or a new message
 * starts the count of silence again. MessageSinceIdle makes the same comparison for the stream.
 */
#include "midi/output/synth/period_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace midi::output {
namespace {

// Half a step of 16-bit sound: below it a sound card plays nothing.
constexpr float kSilenceFloor = 0.5F / 32768;

}  // namespace

int MixInto(fluid_synth_t* synth, int frames, int channels, float* out[]) {
  return fluid_synth_process(synth, frames, channels, out, channels, out);
}

bool Audible(int frames, int channels, float* const out[]) noexcept {
  for (int channel = 0; channel < channels; ++channel) {
    for (int frame = 0; frame < frames; ++frame) {
      if (std::fabs(out[channel][frame]) >= kSilenceFloor) return true;
    }
  }
  return false;
}

PeriodRenderer::PeriodRenderer(fluid_synth_t* synth, int64_t idleFrames) noexcept
    : synth_(synth), idleFrames_(idleFrames) {}

void PeriodRenderer::MessageArrived() noexcept {
  // Counted before the wake, so a stream that wakes and asks MessageSinceIdle finds the message.
  messages_.fetch_add(1);
  if (stream_ != nullptr) stream_->Wake();
}

bool PeriodRenderer::Render(int frames, float* left, float* right) noexcept {
  const int64_t start = log_ != nullptr ? PeriodLog::NowNs() : 0;
  // Read before rendering: a message that comes while the period renders counts for the next.
  const uint32_t messages = messages_.load();
  // fluid_synth_process adds to what the buffers hold, so the last period's samples must go first.
  std::fill_n(left, frames, 0.0F);
  std::fill_n(right, frames, 0.0F);
  std::array<float*, 2> out{left, right};
  MixInto(synth_, frames, static_cast<int>(out.size()), out.data());
  if (Audible(frames, static_cast<int>(out.size()), out.data()) ||
      messages != seen_.load(std::memory_order_relaxed)) {
    seen_.store(messages);
    silentFrames_ = 0;
  } else {
    // With idleFrames_ at 48000 and periods of 512, the 94th silent period makes 48128 and gives
    // the first idle answer.
    silentFrames_ += frames;
  }
  // exchange hands back the previous answer for the log while idle_ takes the new one.
  const bool afterIdle = std::exchange(idle_, silentFrames_ >= idleFrames_);
  if (log_ != nullptr) log_->Record({start, PeriodLog::NowNs() - start, afterIdle});
  return idle_;
}

bool PeriodRenderer::MessageSinceIdle() const noexcept { return messages_.load() != seen_.load(); }

}  // namespace midi::output
