#pragma once

#include <rtmidi/RtMidi.h>

#include <optional>
#include <string>
#include <vector>

namespace midi::output {

// The client name of Virelo's own RtMidi clients, so that its own ports can be told apart.
constexpr const char* kPortClientName = "Virelo";

// A MIDI output port of the system, named as RtMidi lists it, and the API it belongs to.
struct SystemPort {
  RtMidi::Api api;
  std::string name;
};

// The ports of every ALSA and JACK API RtMidi was built with: ALSA's first, then JACK's,
// each in its own order, Virelo's own left out. An API that cannot start here (no ALSA
// sequencer, no JACK server running) has no ports, and nothing is printed about it; nor
// has a JACK server that does not answer within kJackWaitLimit.
std::vector<SystemPort> ListSystemPorts();

// The port called `name`, or else the one the device list shows by that name (cut to the
// product-name field), since that is where a user copies a port's name from.
std::optional<SystemPort> PortNamed(const std::vector<SystemPort>& ports, const std::string& name);

}  // namespace midi::output
