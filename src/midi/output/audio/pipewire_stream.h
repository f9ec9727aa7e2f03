#pragma once

#include <memory>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// The synthesizer's sound as a stream of PipeWire's own, on a thread loop of the stream's
// own, rendering in PipeWire's real-time thread. Null at once when no PipeWire daemon takes
// the connection; a stream that joins later when the daemon is there but has not answered
// within kServerAnswerLimit.
std::unique_ptr<AudioStream> OpenPipeWireStream(const StreamRequest& request);

}  // namespace midi::output
