#include "midi/output/audio/stream_choice.h"

#include <array>
#include <string_view>

#include "midi/output/audio/fluid_driver_stream.h"
#include "midi/output/audio/jack_stream.h"
#include "midi/output/audio/pipewire_stream.h"
#include "midi/output/audio/pulse_stream.h"
#include "midi/output/audio/sdl_stream.h"

namespace midi::output {
namespace {

using OpenStream = std::unique_ptr<AudioStream> (*)(const StreamRequest&);

// A stream of our own, or else FluidSynth's own driver of that name.
struct StreamChoice {
  OpenStream open = nullptr;
  std::string_view fluidDriver = {};
};

// Our order of preference. PipeWire's own stream first wherever a PipeWire daemon answers:
// it renders in the graph's real-time thread at a period of ours and rests through a
// silence, where pipewire-pulse would queue 16 ms more. Then a PulseAudio server, then a JACK
// server that already runs. FluidSynth's ALSA driver, the sound card directly, only where no
// sound server is there; SDL is the last resort, as a stream of our own: FluidSynth's SDL
// driver cannot call back into a renderer of ours. Never FluidSynth's "file", which writes
// the sound to a file, nor "oss", which on Linux reaches only an emulation of the old kernel
// interface, if anything.
constexpr std::array<StreamChoice, 5> kChoices{{
    {.open = OpenPipeWireStream},
    {.open = OpenPulseStream},
    {.open = OpenJackStream},
    {.fluidDriver = "alsa"},
    {.open = OpenSdlStream},
}};

std::unique_ptr<AudioStream> Open(const StreamChoice& choice, const StreamRequest& request) {
  if (choice.open != nullptr) return choice.open(request);
  return OpenFluidDriverStream(choice.fluidDriver, request);
}

}  // namespace

std::unique_ptr<AudioStream> StartPreferredStream(const StreamRequest& request,
                                                  const SourceFor& sourceFor) {
  for (const StreamChoice& choice : kChoices) {
    std::unique_ptr<AudioStream> stream = Open(choice, request);
    if (!stream) continue;
    PeriodSource* source = sourceFor(*stream);
    if (source == nullptr) return nullptr;
    if (stream->Start(*source)) return stream;
  }
  return nullptr;
}

}  // namespace midi::output
