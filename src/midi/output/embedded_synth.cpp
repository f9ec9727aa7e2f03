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

// About 6 ms of buffering at 44.1 kHz: short enough that a key sounds as it is pressed.
constexpr int kPeriodSize = 128;
constexpr int kPeriods = 2;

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
  fluid_settings_setint(settings, "audio.period-size", kPeriodSize);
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
  return fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED;
}

bool IsRelease(const WireBytes& wire) {
  const uint8_t kind = wire.bytes[0] & 0xF0;
  return kind == 0x80 || (kind == 0x90 && wire.bytes[2] == 0);
}

bool DataInRange(const WireBytes& wire) {
  return std::all_of(wire.bytes.begin() + 1, wire.bytes.begin() + wire.size,
                     [](uint8_t data) { return data < 0x80; });
}

int Play(fluid_synth_t* synth, const WireBytes& wire) {
  const int channel = wire.bytes[0] & 0x0F;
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
  const SilencedStderr quiet;
  driver_.reset(new_fluid_audio_driver(settings_.get(), synth_.get()));
  return driver_ != nullptr;
}

uint32_t EmbeddedSynth::Send(const WireBytes& wire) {
  if (wire.size == 0) return kNoError;  // not a channel message: nothing for a synth to do
  if (!DataInRange(wire)) return kInvalidParameter;
  // FluidSynth answers FLUID_FAILED to the release of a key that is not sounding, which
  // for the player is nothing gone wrong.
  if (Play(synth_.get(), wire) == FLUID_OK || IsRelease(wire)) return kNoError;
  return kUnspecifiedError;
}

void EmbeddedSynth::Render(std::span<float> left, std::span<float> right) {
  const auto frames = static_cast<int>(std::min(left.size(), right.size()));
  fluid_synth_write_float(synth_.get(), frames, left.data(), 0, 1, right.data(), 0, 1);
}

std::string LastSynthError() {
  const std::lock_guard lock(gLogMutex);
  return gLastError;
}

}  // namespace midi::output
