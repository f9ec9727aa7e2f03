#pragma once

#include <functional>
#include <memory>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// What a stream plays, made for the stream once it is open: at its rate. Nothing when it
// cannot be made, and then no other stream is tried.
using SourceFor = std::function<PeriodSource*(const AudioStream& stream)>;

// Opens the streams in our order of preference and starts the first that opens and starts,
// playing what `sourceFor` makes for it. Nothing when none starts.
std::unique_ptr<AudioStream> StartPreferredStream(const StreamRequest& request,
                                                  const SourceFor& sourceFor);

}  // namespace midi::output
