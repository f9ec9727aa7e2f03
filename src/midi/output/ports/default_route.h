#pragma once

#include <optional>
#include <string>

namespace midi::output {

// The system port the default route (device -1) plays through instead of the embedded
// synthesizer: the environment variable VIRELO_MIDI_PORT when it is set and not empty,
// else the key midi/defaultPort of Virelo's settings (~/.config/Virelo/Virelo.conf), else
// nothing.
std::optional<std::string> DefaultPortSetting();

}  // namespace midi::output
