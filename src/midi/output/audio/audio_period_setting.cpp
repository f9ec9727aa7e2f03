#include "midi/output/audio/audio_period_setting.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "midi/output/synth/embedded_synth.h"

namespace midi::output {
namespace {

constexpr int kShortestPeriod = 64;
constexpr int kLongestPeriod = 8192;

}  // namespace

int AudioPeriodSetting() {
  const char* fromEnvironment = std::getenv("VIRELO_AUDIO_PERIOD");
  if (fromEnvironment == nullptr) return kDefaultPeriodSize;
  const std::string_view text(fromEnvironment);
  int frames = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
  if (error != std::errc() || end != text.data() + text.size()) return kDefaultPeriodSize;
  if (frames < kShortestPeriod || frames > kLongestPeriod) return kDefaultPeriodSize;
  return frames;
}

}  // namespace midi::output
