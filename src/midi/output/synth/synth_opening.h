#pragma once

#include <filesystem>

#include "midi/output/synth/embedded_synth.h"

namespace midi::output {

// The embedded synthesizer playing the SoundFont FindSoundFont finds for `programFolder`;
// kNoSoundFont when there is none.
SynthOrError OpenSynth(const std::filesystem::path& programFolder, const SynthOptions& options);

}  // namespace midi::output
