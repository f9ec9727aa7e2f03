#pragma once

#include <memory>
#include <string_view>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// FluidSynth's own audio driver called `driver` ("pulseaudio", "pipewire", "alsa" or "jack")
// as a stream: nothing when this FluidSynth was built without it, and for "jack" when no JACK
// server runs (one is never started). The driver itself starts in Start, which is false when
// it does not.
//
// FluidSynth's thread calls the stream once a period. Where it is FluidSynth's own, blocking
// in its writes (PulseAudio's, ALSA's), it sleeps through a silence; on a sound server's
// cycle (PipeWire's, JACK's), which must be answered, it writes silence without rendering.
// The stream plays at the request's rate, else at 48 kHz, and under JACK at the server's.
std::unique_ptr<AudioStream> OpenFluidDriverStream(std::string_view driver,
                                                   const StreamRequest& request);

}  // namespace midi::output
