/*
 * Reads the period afresh from the environment on each call, and answers unusable text with the
 * default instead of an error.
 */
#include "midi/output/audio/audio_period_setting.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace midi::output {

int AudioPeriodSetting() {
  const char* fromEnvironment = std::getenv("VIRELO_AUDIO_PERIOD");
  if (fromEnvironment == nullptr) return kStreamsOwnPeriod;
  const std::string_view text(fromEnvironment);
  int frames = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
  // "256ms" parses as 256 but leaves `end` at the "m", so it is refused; empty or overflowing text
  // sets `error`.
  if (error != std::errc() || end != text.data() + text.size()) return kStreamsOwnPeriod;
  if (frames < kShortestPeriod || frames > kLongestPeriod) return kStreamsOwnPeriod;
  return frames;
}

}  // namespace midi::output
