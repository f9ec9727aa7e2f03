#include "bench_window.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include <QApplication>
#include <QTimer>

#include "midi/result_codes.h"

namespace bench {

uint32_t TimingOutputLayer::GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps,
                                       uint32_t /*size*/) {
  if (deviceId != midi::kMidiMapper) return midi::kBadDeviceId;
  *caps = {};
  midi::CopyText("timing", caps->szPname, sizeof caps->szPname);
  return 0;
}

int ArgumentOr(int argc, char** argv, int fallback) {
  if (argc < 2) return fallback;
  const std::string_view text = argv[1];
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole argument must be digits: "400x" or a number too large for int gives the fallback.
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

DataFolder::DataFolder(const std::string& script) {
  std::string instruments;
  for (int i = 0; i < 128; ++i) instruments += "instrument " + std::to_string(i) + "\r\n";
  scratch_.Write("genmidi.txt", instruments);
  scratch_.Write("haap.txt", script);
}

void PlayThrough(window::Form1& form) {
  form.Command2->click();
  // Polled every 50 ms, so the loop ends up to about 50 ms after Timer2 stops; a click that starts
  // no tune ends it at the first poll.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&form] {
    if (!form.Timer2.Enabled()) QCoreApplication::quit();
  });
  watch.start(50);
  QApplication::exec();
}

Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The index is cut down, not interpolated: of 400 values, 0.99 * 399 = 395.01 picks values[395].
  const auto at = [&](double q) {
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
  };
  const double mean =
      std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  return {at(0.5), at(0.99), mean};
}

}  // namespace bench
