#include "midi/output/synth/period_renderer.h"

#include <cmath>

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

void PeriodRenderer::AllowSleep(bool allowed) noexcept {
  gate_.SetIdleFrames(allowed ? idleFrames_ : 0);
}

int PeriodRenderer::Render(void* self, int frames, int /*effectCount*/, float* /*effects*/[],
                           int outCount, float* out[]) {
  auto* renderer = static_cast<PeriodRenderer*>(self);
  const bool slept = renderer->gate_.BeforePeriod(frames, renderer->heard_);
  PeriodLog* log = renderer->log_;
  const int64_t start = log != nullptr ? PeriodLog::NowNs() : 0;
  const int result = MixInto(renderer->synth_, frames, outCount, out);
  renderer->heard_ = Audible(frames, outCount, out);
  if (log != nullptr) log->Record({start, PeriodLog::NowNs() - start, slept});
  return result;
}

}  // namespace midi::output
