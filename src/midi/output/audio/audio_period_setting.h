#pragma once

namespace midi::output {

// The frames the embedded synthesizer's audio driver renders at a time: the environment
// variable VIRELO_AUDIO_PERIOD when it holds a whole number from 64 to 8192 (FluidSynth's
// range), else kDefaultPeriodSize. A tuning knob: a shorter period answers a key sooner
// and costs more CPU while a note sounds.
int AudioPeriodSetting();

}  // namespace midi::output
