#pragma once

namespace midi::output {

// The periods the synthesizer renders at, in frames: FluidSynth's range.
constexpr int kShortestPeriod = 64;
constexpr int kLongestPeriod = 8192;
// The shortest, 1.3 ms at 48 kHz and 1.5 ms at 44.1 kHz: a key sounds as soon as the sound
// server lets it. Rendering stops while the synth is silent, so the short period costs CPU
// only while notes sound.
constexpr int kDefaultPeriod = kShortestPeriod;

// The frames the embedded synthesizer renders at a time: the environment variable
// VIRELO_AUDIO_PERIOD when it holds a whole number from kShortestPeriod to kLongestPeriod,
// else kDefaultPeriod. A tuning knob: a shorter period answers a key sooner and costs more
// CPU while a note sounds.
int AudioPeriodSetting();

}  // namespace midi::output
