#pragma once

namespace midi::output {

// The periods the synthesizer renders at, in frames: FluidSynth's range.
constexpr int kShortestPeriod = 64;
constexpr int kLongestPeriod = 8192;
// No period asked for: each stream plays at the shortest its server keeps free of gaps in
// the sound. Rendering stops while the synth is silent, so a short period costs CPU only
// while notes sound.
constexpr int kStreamsOwnPeriod = 0;

// The frames the embedded synthesizer renders at a time: the environment variable
// VIRELO_AUDIO_PERIOD when it holds a whole number from kShortestPeriod to kLongestPeriod,
// else kStreamsOwnPeriod. A tuning knob: a shorter period answers a key sooner and costs more
// CPU while a note sounds.
int AudioPeriodSetting();

}  // namespace midi::output
