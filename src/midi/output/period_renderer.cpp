/*
 * Renders a synth one audio period at a time, first telling the gate the period's length and
 * whether voices still sound.
 */
#include "midi/output/period_renderer.h"

namespace midi::output {
namespace {

// Long enough for a released note's reverberation to die away before rendering stops.
constexpr double kIdleSeconds = 1.0;

}  // namespace

int MixInto(fluid_synth_t* synth, int frames, int channels, float* out[]) {
  // The same buffers take effects and dry sound, so reverberation lands in the mix. FluidSynth
  // adds to what they hold, which is why EmbeddedSynth::Render zeroes them first.
  return fluid_synth_process(synth, frames, channels, out, channels, out);
}

PeriodRenderer::PeriodRenderer(fluid_synth_t* synth, double sampleRate) noexcept
    : synth_(synth), idleFrames_(static_cast<int64_t>(sampleRate * kIdleSeconds)) {}

void PeriodRenderer::AllowSleep(bool allowed) noexcept {
  gate_.SetIdleFrames(allowed ? idleFrames_ : 0);
}

int PeriodRenderer::Render(void* self, int frames, int /*effectCount*/, float* /*effects*/[],
                           int outCount, float* out[]) {
  auto* renderer = static_cast<PeriodRenderer*>(self);
  renderer->gate_.BeforePeriod(frames, fluid_synth_get_active_voice_count(renderer->synth_) > 0);
  return MixInto(renderer->synth_, frames, outCount, out);
}

}  // namespace midi::output
