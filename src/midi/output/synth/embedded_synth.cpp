#include "midi/output/synth/embedded_synth.h"

#include <algorithm>
#include <array>

#include "midi/output/audio/stream_choice.h"
#include "midi/output/silenced_stderr.h"
#include "midi/output/synth/synth_messages.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

// Long enough for a released note's reverberation to die away before rendering stops.
constexpr double kIdleSeconds = 1.0;

void Configure(fluid_settings_t* settings, const SynthOptions& options, double sampleRate) {
  fluid_settings_setint(settings, "synth.dynamic-sample-loading",
                        options.dynamicSampleLoading ? 1 : 0);
  if (sampleRate > 0) fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
  fluid_settings_setint(settings, "synth.polyphony", options.polyphony);
  // Samples stay unpinned. Pinning them (mlock), as an instrument change loads a preset's
  // samples, changes the process's memory map, which every other thread's allocation or page
  // fault then waits for, the sound server library's in the audio thread included: at 64
  // frames on PulseAudio, half the runs of bench/gaps had a gap in the sound with it, 2 in 20
  // without. A desktop's memory pressure seldom swaps a piano's samples out.
  fluid_settings_setint(settings, "synth.lock-memory", 0);
}

double SampleRate(fluid_settings_t* settings) {
  double rate = 0;
  fluid_settings_getnum(settings, "synth.sample-rate", &rate);
  return rate;
}

bool LoadSoundFont(fluid_synth_t* synth, const std::filesystem::path& soundFont) {
  // A file FluidSynth's own loader refuses goes on to libinstpatch, which complains through
  // GLib straight to stderr.
  const SilencedStderr quiet;
  // No channel chooses its preset yet: with dynamic sample loading a choice loads the
  // preset's samples, and the drum kit alone would take a third of the synth's memory for a
  // channel a piano seldom plays.
  constexpr int kChoosePresetsNow = 0;
  return fluid_synth_sfload(synth, soundFont.c_str(), kChoosePresetsNow) != FLUID_FAILED;
}

}  // namespace

SynthOrError EmbeddedSynth::Open(const std::filesystem::path& soundFont,
                                 const SynthOptions& options) {
  KeepSynthMessages();
  if (!options.audio) return Make(soundFont, options, 0);
  return OnPreferredStream(soundFont, options);
}

SynthOrError EmbeddedSynth::Make(const std::filesystem::path& soundFont,
                                 const SynthOptions& options, double sampleRate) {
  // The rate must be set before the synth is made: FluidSynth has no other way to change it
  // that is not deprecated.
  FluidSettings settings(new_fluid_settings());
  if (!settings) return {nullptr, kNoMemory};
  Configure(settings.get(), options, sampleRate);
  FluidSynth synth(new_fluid_synth(settings.get()));
  if (!synth) return {nullptr, kNoMemory};
  if (!LoadSoundFont(synth.get(), soundFont)) return {nullptr, kNoSoundFont};
  std::unique_ptr<EmbeddedSynth> made(new EmbeddedSynth(std::move(settings), std::move(synth)));
  if (options.periodLog != nullptr) {
    made->renderer_.KeepLog(options.periodLog);
    options.periodLog->SetSynth(made->synth_.get());
  }
  return {std::move(made), kNoError};
}

SynthOrError EmbeddedSynth::OnPreferredStream(const std::filesystem::path& soundFont,
                                              const SynthOptions& options) {
  // Made again only for a stream at another rate than the last one that did not start.
  SynthOrError made{nullptr, kNoAudioOutput};
  std::unique_ptr<AudioStream> stream = StartPreferredStream(
      {.periodFrames = options.periodSize}, [&](const AudioStream& opened) -> PeriodSource* {
        if (!made.synth || made.synth->audio_.sampleRate != opened.SampleRate())
          made = Make(soundFont, options, opened.SampleRate());
        return made.synth ? &made.synth->renderer_ : nullptr;
      });
  if (!stream) return {nullptr, made.synth ? kNoAudioOutput : made.error};
  made.synth->audio_ = stream->Describe();
  made.synth->renderer_.WakeOnMessage(stream.get());
  made.synth->stream_ = std::move(stream);
  return made;
}

EmbeddedSynth::EmbeddedSynth(FluidSettings settings, FluidSynth synth)
    : settings_(std::move(settings)),
      synth_(std::move(synth)),
      audio_{.driver = "", .sampleRate = SampleRate(settings_.get())},
      renderer_(synth_.get(), static_cast<int64_t>(audio_.sampleRate * kIdleSeconds)) {}

EmbeddedSynth::~EmbeddedSynth() = default;

uint32_t EmbeddedSynth::Send(const WireBytes& wire) {
  if (wire.size == 0) return kNoError;  // not a channel message: nothing for a synth to do
  if (!DataInRange(wire)) return kInvalidParameter;
  if ((channelsWithPreset_ & (1U << Channel(wire))) == 0) ChoosePreset(wire);
  // FluidSynth answers FLUID_FAILED to the release of a key that is not sounding, and to a
  // note it has no voice for in this period (its data bytes are in range and its channel has
  // a preset). A hardware synthesizer drops such a note too: for the player neither is
  // anything gone wrong.
  const int played = Play(synth_.get(), wire);
  renderer_.MessageArrived();
  if (played == FLUID_OK || IsRelease(wire) || IsStrike(wire)) return kNoError;
  return kUnspecifiedError;
}

void EmbeddedSynth::ChoosePreset(const WireBytes& firstMessage) {
  const int channel = Channel(firstMessage);
  channelsWithPreset_ |= 1U << channel;
  // A program change chooses one itself; before anything else, the one a reset chooses:
  // program 0, of the drum kits on the drum channel.
  if (!IsProgramChange(firstMessage)) fluid_synth_program_change(synth_.get(), channel, 0);
}

void EmbeddedSynth::Render(std::span<float> left, std::span<float> right) {
  const auto frames = static_cast<int>(std::min(left.size(), right.size()));
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  std::array<float*, 2> out{left.data(), right.data()};
  MixInto(synth_.get(), frames, static_cast<int>(out.size()), out.data());
}

}  // namespace midi::output
