#pragma once

#include <fluidsynth.h>

#include <string>

#include "midi/output/synth/fluid_handles.h"
#include "midi/output/synth/period_renderer.h"

namespace midi::output {

struct StartedDriver {
  FluidDriver driver;  // null when none started
  std::string name;
};

// Starts the first audio driver, in our order of preference, that FluidSynth was built with
// and that starts, rendering through `renderer`. Its thread may sleep through a silence only
// where nothing else waits for it.
StartedDriver StartPreferredDriver(fluid_settings_t* settings, PeriodRenderer& renderer);

}  // namespace midi::output
