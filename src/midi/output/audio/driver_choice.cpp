#include "midi/output/audio/driver_choice.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "midi/output/silenced_stderr.h"

namespace midi::output {
namespace {

// FluidSynth tries only the driver it is told to, so the order of preference is ours.
// PulseAudio's comes first also on a PipeWire desktop, where pipewire-pulse answers it: its
// thread can sleep through a silence, while PipeWire's own driver is called every cycle and
// so renders all the time. Never "file", which writes the sound to a file, nor "oss", which
// on Linux reaches only an emulation of the old kernel interface, if anything.
constexpr std::array<const char*, 5> kDriverPreference{"pulseaudio", "pipewire", "alsa", "jack",
                                                       "sdl2"};

// The drivers whose audio thread is FluidSynth's own, blocking in its writes: it may sleep.
// JACK's and PipeWire's call back from the sound server's cycle, which must be answered
// every period, and SDL's from a thread that holds SDL's audio lock.
bool MaySleep(std::string_view driver) { return driver == "pulseaudio" || driver == "alsa"; }

std::vector<std::string> BuiltDrivers(fluid_settings_t* settings) {
  std::vector<std::string> names;
  fluid_settings_foreach_option(
      settings, "audio.driver", &names, [](void* data, const char* /*name*/, const char* option) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(option);
      });
  return names;
}

FluidDriver TryDriver(fluid_settings_t* settings, const char* name, PeriodRenderer& renderer) {
  // FluidSynth's PipeWire driver leaves initialising libpipewire to the program, as its own
  // command-line program does it; without that the driver cannot start. pw_init may be called
  // more than once.
  if (std::string_view(name) == "pipewire") pw_init(nullptr, nullptr);
  fluid_settings_setstr(settings, "audio.driver", name);
  renderer.AllowSleep(MaySleep(name));
  const SilencedStderr quiet;
  return FluidDriver(new_fluid_audio_driver2(settings, PeriodRenderer::Render, &renderer));
}

}  // namespace

StartedDriver StartPreferredDriver(fluid_settings_t* settings, PeriodRenderer& renderer) {
  const std::vector<std::string> built = BuiltDrivers(settings);
  for (const char* name : kDriverPreference) {
    if (std::find(built.begin(), built.end(), name) == built.end()) continue;
    FluidDriver driver = TryDriver(settings, name, renderer);
    if (driver) return {std::move(driver), name};
  }
  return {};
}

}  // namespace midi::output
