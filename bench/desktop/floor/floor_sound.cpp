#include <algorithm>
#include <cmath>

#include "floor_stream.h"

namespace {

// Half a step of 16-bit sound: below it a sound card plays nothing.
constexpr float kSilenceFloor = 0.5F / 32768;

bool Audible(int frames, const float* samples) {
  return std::any_of(samples, samples + frames,
                     [](float sample) { return std::fabs(sample) >= kSilenceFloor; });
}

}  // namespace

void FloorSound::Render(int frames, float* left, float* right) noexcept {
  std::fill_n(left, frames, 0.0F);
  std::fill_n(right, frames, 0.0F);
  // Reverb and chorus mixed into the same two channels, as FluidSynth's own drivers do.
  float* out[] = {left, right};
  fluid_synth_process(synth_, frames, 2, out, 2, out);
  if (Audible(frames, left) || Audible(frames, right))
    silentFrames_.store(0, std::memory_order_relaxed);
  else
    silentFrames_.fetch_add(frames, std::memory_order_relaxed);
}
