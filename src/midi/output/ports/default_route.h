#pragma once

#include <optional>
#include <string>

#include "midi/output/ports/system_port_output.h"

namespace midi::output {

// The system port the default route (device -1) plays through instead of the embedded
// synthesizer: the environment variable VIRELO_MIDI_PORT when it is set and not empty,
// else the key midi/defaultPort of Virelo's settings (~/.config/Virelo/Virelo.conf), else
// nothing.
std::optional<std::string> DefaultPortSetting();

// Opens the port the default route names (see PortNamed), found in a list taken now, since
// the port may have come since the device list was taken; kPortNotFound when no port has that
// name.
PortOrError OpenDefaultPort(const std::string& name);

}  // namespace midi::output
