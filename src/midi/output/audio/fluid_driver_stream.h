#pragma once

#include <memory>
#include <string_view>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// FluidSynth's own audio driver called `driver` as a stream: "alsa", the sound card itself,
// where no sound server is there; "jack" too, which runs without a card on a server of a
// test's own, so that the driver's part of the stream is tested. Nothing when this FluidSynth
// was built without the driver, and for "jack" when no JACK server runs (one is never
// started). The driver itself starts in Start, which is false when it does not.
//
// FluidSynth's thread calls the stream once a period. ALSA's, blocking in its writes, sleeps
// through a silence; JACK's cycle, which must be answered, writes silence without rendering.
// The stream plays at the request's rate, else at 48 kHz, and under JACK at the server's.
std::unique_ptr<AudioStream> OpenFluidDriverStream(std::string_view driver,
                                                   const StreamRequest& request);

}  // namespace midi::output
