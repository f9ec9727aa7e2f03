#pragma once

#include <algorithm>
#include <chrono>

namespace midi::output {

// How long a stream whose server has gone waits before its next try to join one again: soon
// at first, since a restart takes well under a second, then every half second, so a key
// pressed a second after the server is back sounds, and a server that never comes back costs
// a few wake-ups a second and no more.
constexpr std::chrono::milliseconds RetryDelay(int failedTries) {
  constexpr std::chrono::milliseconds kFirst{50};
  constexpr std::chrono::milliseconds kLongest{500};
  const int doublings = std::clamp(failedTries, 0, 4);
  return std::min(kFirst * (1 << doublings), kLongest);
}

// How long a server that is there may take to answer before the stream takes it as gone and
// goes on trying in the background, so that the window never waits for it.
constexpr std::chrono::milliseconds kServerAnswerLimit{1000};

// How long closing a stream may take while its server hangs; past it, what a thread stuck in
// the server still uses is left to that thread.
constexpr std::chrono::milliseconds kCloseLimit{200};

}  // namespace midi::output
