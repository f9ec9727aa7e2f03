#pragma once

#include <string_view>

#include "midi/output_layer.h"

namespace midi::output {

// The capability record of the embedded synthesizer: "内置合成器", a software synthesizer of
// 16 channels.
MidiOutCaps SynthCaps();
// The capability record of a system MIDI port called `name`, cut to the product-name field.
MidiOutCaps PortCaps(std::string_view name);

}  // namespace midi::output
