#pragma once

#include <memory>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// The synthesizer's sound on a PulseAudio server (PulseAudio itself or pipewire-pulse),
// through libpulse's asynchronous API on a main loop thread of the stream's own. Null at once
// when no server is there to connect to; a server that is there but does not answer within
// kServerAnswerLimit still gives a stream, which joins it once it answers.
std::unique_ptr<AudioStream> OpenPulseStream(const StreamRequest& request);

}  // namespace midi::output
