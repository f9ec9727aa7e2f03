// How long the embedded synthesizer takes to open with its SoundFont, and how much memory
// the process holds once it has, with dynamic sample loading on and off.
#include <benchmark/benchmark.h>

#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "midi/output/synth/embedded_synth.h"
#include "midi/output/synth/soundfont_search.h"

namespace {

using midi::output::EmbeddedSynth;

// The process's resident memory, from the kernel's account of it.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    double kiB = 0;
    if (key == "VmRSS:" && status >> kiB) return kiB / 1024;
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

void BM_OpenEmbeddedSynth(benchmark::State& state) {
  const std::optional<std::filesystem::path> soundFont =
      midi::output::FindSoundFont("/nonexistent/virelo");
  if (!soundFont) return state.SkipWithError("no General-MIDI SoundFont is installed");
  const midi::output::SynthOptions options{.dynamicSampleLoading = state.range(0) != 0,
                                           .audio = false};
  state.counters["rss_before_MiB"] = ResidentMiB();
  for (auto iteration : state) {
    static_cast<void>(iteration);  // one open a pass
    midi::output::SynthOrError opened = EmbeddedSynth::Open(*soundFont, options);
    state.PauseTiming();
    state.counters["rss_open_MiB"] = ResidentMiB();
    if (!opened.synth) state.SkipWithError("the synthesizer did not open");
    opened.synth.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_OpenEmbeddedSynth)
    ->ArgName("dynamic_loading")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
