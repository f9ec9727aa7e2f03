#pragma once

#include <string>

namespace midi::output {

// Keeps FluidSynth's error messages instead of letting it print them to stderr, and drops
// its warnings and chatter. FluidSynth's log is global: this installs it once for every synth.
void KeepSynthMessages();

// FluidSynth's last error message.
std::string LastSynthError();

}  // namespace midi::output
