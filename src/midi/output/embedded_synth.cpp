#include "midi/output/embedded_synth.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "midi/output/silenced_stderr.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

// FluidSynth tries only the driver it is told to, so the order of preference is ours.
// Never "file", which writes the sound to a file, nor "oss", which on Linux reaches only an
// emulation of the old kernel interface, if anything.
constexpr std::array<const char*, 5> kDriverPreference{"pulseaudio", "pipewire", "alsa", "jack",
                                                       "sdl2"};

constexpr int kPeriods = 2;

// Long enough for a released note's reverberation to die away before rendering stops.
constexpr double kIdleSeconds = 1.0;

// The drivers whose audio thread is FluidSynth's own, blocking in its writes: it may sleep.
// JACK's and PipeWire's call back from the sound server's cycle, which must be answered
// every period, and SDL's from a thread that holds SDL's audio lock.
bool MaySleep(std::string_view driver) { return driver == "pulseaudio" || driver == "alsa"; }

std::mutex gLogMutex;
std::string gLastError;

void KeepMessage(int /*level*/, const char* message, void* /*data*/) {
  const std::lock_guard lock(gLogMutex);
  gLastError = message;
}

// FluidSynth's log functions are global, so they are installed once for every synth.
void KeepSynthMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int level : {FLUID_PANIC, FLUID_ERR})
      fluid_set_log_function(level, KeepMessage, nullptr);
    for (const int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

void Configure(fluid_settings_t* settings, const SynthOptions& options) {
  fluid_settings_setint(settings, "synth.dynamic-sample-loading",
                        options.dynamicSampleLoading ? 1 : 0);
  fluid_settings_setint(settings, "audio.period-size", options.periodSize);
  fluid_settings_setint(settings, "audio.periods", kPeriods);
  fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
  fluid_settings_setstr(settings, "audio.jack.id", "Virelo");
  // Without it the synth's JACK ports stay unconnected and nothing is heard.
  fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
}

std::vector<std::string> BuiltDrivers(fluid_settings_t* settings) {
  std::vector<std::string> names;
  fluid_settings_foreach_option(
      settings, "audio.driver", &names, [](void* data, const char* /*name*/, const char* option) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(option);
      });
  return names;
}

// FluidSynth's JACK driver opens its client without JackNoStartServer, so libjack would
// start a JACK server of its own and take the sound card from whatever uses it. Like the
// MIDI ports, the synth only joins a server that is already running; libjack reads this
// variable for that. A value the user set is kept.
void JoinRunningJackServerOnly() { setenv("JACK_NO_START_SERVER", "1", 0); }

AudioOutput Describe(fluid_settings_t* settings, std::string driver) {
  AudioOutput audio{std::move(driver)};
  if (audio.driver == "jack") return audio;
  fluid_settings_getnum(settings, "synth.sample-rate", &audio.sampleRate);
  if (audio.driver.empty()) return audio;
  fluid_settings_getint(settings, "audio.period-size", &audio.periodSize);
  fluid_settings_getint(settings, "audio.periods", &audio.periods);
  return audio;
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

// Adds the next frames to the buffers, with reverb and chorus mixed into the same channels
// as the voices, as FluidSynth's own rendering for a driver does.
int MixInto(fluid_synth_t* synth, int frames, int channels, float* out[]) {
  return fluid_synth_process(synth, frames, channels, out, channels, out);
}

int Channel(const WireBytes& wire) { return wire.bytes[0] & 0x0F; }
bool IsProgramChange(const WireBytes& wire) { return (wire.bytes[0] & 0xF0) == 0xC0; }

bool IsRelease(const WireBytes& wire) {
  const uint8_t kind = wire.bytes[0] & 0xF0;
  return kind == 0x80 || (kind == 0x90 && wire.bytes[2] == 0);
}

bool DataInRange(const WireBytes& wire) {
  return std::all_of(wire.bytes.begin() + 1, wire.bytes.begin() + wire.size,
                     [](uint8_t data) { return data < 0x80; });
}

int Play(fluid_synth_t* synth, const WireBytes& wire) {
  const int channel = Channel(wire);
  const int data1 = wire.bytes[1];
  const int data2 = wire.bytes[2];
  switch (wire.bytes[0] & 0xF0) {
    case 0x80:
      return fluid_synth_noteoff(synth, channel, data1);
    case 0x90:
      return fluid_synth_noteon(synth, channel, data1, data2);
    case 0xA0:
      return fluid_synth_key_pressure(synth, channel, data1, data2);
    case 0xB0:
      return fluid_synth_cc(synth, channel, data1, data2);
    case 0xC0:
      return fluid_synth_program_change(synth, channel, data1);
    case 0xD0:
      return fluid_synth_channel_pressure(synth, channel, data1);
    default:
      return fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
  }
}

}  // namespace

SynthOrError EmbeddedSynth::Open(const std::filesystem::path& soundFont,
                                 const SynthOptions& options) {
  KeepSynthMessages();
  Settings settings(new_fluid_settings());
  if (!settings) return {nullptr, kNoMemory};
  Configure(settings.get(), options);
  Synth synth(new_fluid_synth(settings.get()));
  if (!synth) return {nullptr, kNoMemory};
  if (!LoadSoundFont(synth.get(), soundFont)) return {nullptr, kNoSoundFont};
  std::unique_ptr<EmbeddedSynth> made(new EmbeddedSynth(std::move(settings), std::move(synth)));
  if (options.audio && !made->StartAudio()) return {nullptr, kNoAudioOutput};
  return {std::move(made), kNoError};
}

EmbeddedSynth::EmbeddedSynth(Settings settings, Synth synth)
    : settings_(std::move(settings)),
      synth_(std::move(synth)),
      audio_(Describe(settings_.get(), "")) {}

EmbeddedSynth::~EmbeddedSynth() { gate_.Close(); }

bool EmbeddedSynth::StartAudio() {
  JoinRunningJackServerOnly();
  const std::vector<std::string> built = BuiltDrivers(settings_.get());
  for (const char* name : kDriverPreference) {
    if (std::find(built.begin(), built.end(), name) == built.end()) continue;
    if (TryDriver(name)) {
      audio_ = Describe(settings_.get(), name);
      return true;
    }
  }
  return false;
}

bool EmbeddedSynth::TryDriver(const char* name) {
  fluid_settings_setstr(settings_.get(), "audio.driver", name);
  const auto idleFrames = static_cast<int64_t>(audio_.sampleRate * kIdleSeconds);
  gate_.SetIdleFrames(MaySleep(name) ? idleFrames : 0);
  const SilencedStderr quiet;
  driver_.reset(new_fluid_audio_driver2(settings_.get(), RenderPeriod, this));
  return driver_ != nullptr;
}

// The driver hands zeroed buffers; no effect buffers of their own are asked for.
int EmbeddedSynth::RenderPeriod(void* self, int frames, int /*effectCount*/, float* /*effects*/[],
                                int outCount, float* out[]) {
  auto* synth = static_cast<EmbeddedSynth*>(self);
  fluid_synth_t* fluid = synth->synth_.get();
  synth->gate_.BeforePeriod(frames, fluid_synth_get_active_voice_count(fluid) > 0);
  return MixInto(fluid, frames, outCount, out);
}

uint32_t EmbeddedSynth::Send(const WireBytes& wire) {
  if (wire.size == 0) return kNoError;  // not a channel message: nothing for a synth to do
  if (!DataInRange(wire)) return kInvalidParameter;
  if ((channelsWithPreset_ & (1U << Channel(wire))) == 0) ChoosePreset(wire);
  // FluidSynth answers FLUID_FAILED to the release of a key that is not sounding, which
  // for the player is nothing gone wrong.
  const int played = Play(synth_.get(), wire);
  gate_.MessageArrived();
  if (played == FLUID_OK || IsRelease(wire)) return kNoError;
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

std::string LastSynthError() {
  const std::lock_guard lock(gLogMutex);
  return gLastError;
}

}  // namespace midi::output
