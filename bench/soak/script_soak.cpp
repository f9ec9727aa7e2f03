// The script player's soak: a generated tune of 10,000 steps played through the real Timer2
// on the real window, 150 ms a step (25 minutes), on the embedded synthesizer rendered
// offline, 150 ms of its sound after each step. The resident memory (VmRSS) after the last
// step must be within 1 MiB of what it was after step 100; the exit status says whether it is.
//
//   build/.../bench/soak/script_soak
//   VIRELO_SOAK_INTERVAL_MS=1 build/.../bench/soak/script_soak    # a smoke run, about 1.5 min
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench_window.h"
#include "midi/output/synth/soundfont_search.h"
#include "support/offline_synth_layer.h"
#include "toolkit/qt_key_state.h"
#include "window/form1.h"

namespace {

constexpr int kSteps = 10000;
constexpr int kBaselineStep = 100;
constexpr int kReportEvery = 1000;
constexpr int kStepMilliseconds = 150;
constexpr double kStepSeconds = kStepMilliseconds / 1000.0;
constexpr long kAllowedGrowthKiB = 1024;
// AddressSanitizer holds freed blocks back in its quarantine, a few hundred MiB of them, so
// under it the figures are shown but not judged; its LeakSanitizer judges the run at exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeMemory = false;
#else
constexpr bool kJudgeMemory = true;
#endif

// A tune that walks every key, with a held step now and then, and ends with "End".
std::string GeneratedTune() {
  std::string tune;
  for (int i = 0; i < kSteps; ++i) {
    tune += i % 9 == 8 ? std::string("100") : std::to_string(-7 + i * 11 % 41);
    tune += "\r\n";
  }
  return tune + "End\r\n";
}

int StepInterval() {
  const char* fromEnvironment = std::getenv("VIRELO_SOAK_INTERVAL_MS");
  const long interval = fromEnvironment != nullptr ? std::strtol(fromEnvironment, nullptr, 10) : 0;
  return interval > 0 ? static_cast<int>(interval) : kStepMilliseconds;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const auto soundFont = midi::output::FindSoundFont("/nonexistent/virelo");
  if (!soundFont) {
    std::cerr << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).\n";
    return 2;
  }
  testing_support::OfflineSynthLayer synth(*soundFont);
  const std::size_t framesPerStep = synth.Frames(kStepSeconds);
  bench::SilentBox box;
  bench::NoEnd process;
  toolkit::QtKeyState keys;
  const bench::DataFolder data(GeneratedTune());
  std::vector<std::pair<int, long>> resident;  // (step, KiB), reserved so steps allocate nothing
  resident.reserve(kSteps / kReportEvery + 2);
  {
    window::Form1 form({synth, box, keys, process, data.Path()});
    form.Show();
    if (!QTest::qWaitForWindowExposed(&form.form)) return 2;
    form.Timer2.SetInterval(StepInterval());

    int steps = 0;
    const std::function<void()> playStep = std::move(form.Timer2.Tick);
    form.Timer2.Tick = [&] {
      playStep();
      synth.Render(framesPerStep);
      ++steps;
      if (steps == kBaselineStep || steps % kReportEvery == 0)
        resident.emplace_back(steps, ResidentKiB());
    };
    bench::PlayThrough(form);
    resident.emplace_back(steps, ResidentKiB());  // the last tick, the "End" line, is a step
  }

  std::printf("script soak: %d steps through Timer2 every %d ms, synth rendered offline\n",
              resident.back().first, StepInterval());
  for (const auto& [step, kib] : resident)
    std::printf("  after step %5d  VmRSS %ld KiB\n", step, kib);
  const long growth = resident.back().second - resident.front().second;
  std::printf("  growth after step %d: %ld KiB (allowed %ld%s)\n", kBaselineStep, growth,
              kAllowedGrowthKiB, kJudgeMemory ? "" : ", not judged under AddressSanitizer");
  return !kJudgeMemory || std::labs(growth) <= kAllowedGrowthKiB ? 0 : 1;
}
