#pragma once

#include <memory>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// The synthesizer's sound as a JACK client of its own, on a JACK server that already runs
// (never one it starts): two output ports, "left" and "right", connected to the server's
// playback ports, at the server's period and rate. Null at once when no JACK server runs.
// A server that does not answer within a second gives a stream that joins it when it does;
// a server that goes is joined again when it is back.
std::unique_ptr<AudioStream> OpenJackStream(const StreamRequest& request);

}  // namespace midi::output
