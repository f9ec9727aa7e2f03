// Timing of the script player through the real Timer2: a generated script of 400 steps,
// and when each step's first message goes out, against n x 150 ms after the start.
//
//   build/.../bench/window/script_timing_bench [steps]
#include <QApplication>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_window.h"
#include "toolkit/qt_key_state.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int steps = bench::ArgumentOr(argc, argv, 400);

  // Every step sounds: four messages, the first of which marks the step.
  std::string script;
  for (int i = 0; i < steps; ++i) script += std::to_string(i % 30) + "\r\n";
  script += "End\r\n";

  bench::TimingOutputLayer layer(4 * static_cast<std::size_t>(steps) + 256);
  bench::SilentBox box;
  bench::NoEnd process;
  toolkit::QtKeyState keys;
  const bench::DataFolder data(script);
  window::Form1 form({layer, box, keys, process, data.Path()});
  form.Show();
  if (!QTest::qWaitForWindowExposed(&form.form)) return 1;

  const std::size_t before = layer.sends.size() + 2;  // the click's bank select and program
  const auto start = bench::Clock::now();
  bench::PlayThrough(form);

  std::vector<double> deviations;
  std::vector<double> intervals;
  double previous = 0;
  for (int n = 1; n <= steps; ++n) {
    const auto at = layer.sends.at(before + 4 * static_cast<std::size_t>(n - 1)).at;
    const double ms = std::chrono::duration<double, std::milli>(at - start).count();
    deviations.push_back(std::abs(ms - 150.0 * n));
    if (std::getenv("VIRELO_BENCH_TRACE") != nullptr) std::printf("step %d at %.3f ms\n", n, ms);
    if (n > 1) intervals.push_back(ms - previous);
    previous = ms;
  }
  const bench::Summary interval = bench::Summarise(intervals);
  const bench::Summary deviation = bench::Summarise(deviations);
  std::printf("script player, %d steps through Timer2 (150 ms):\n", steps);
  std::printf(
      "  mean interval %.3f ms   p99 deviation from n x 150 ms %.3f ms   drift at the "
      "last step %.3f ms\n",
      interval.mean, deviation.p99, previous - 150.0 * steps);
  return 0;
}
