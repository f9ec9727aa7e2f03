#pragma once

#include <memory>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// The stream of last resort: SDL's audio, on whatever back end SDL finds (SDL_AUDIODRIVER
// chooses one). Nothing when SDL opens no device. SDL's thread calls the stream once a
// period while SDL's device lock is held, so the stream never sleeps there: through a
// silence it writes silence without rendering.
std::unique_ptr<AudioStream> OpenSdlStream(const StreamRequest& request);

}  // namespace midi::output
