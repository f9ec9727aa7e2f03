#pragma once

#include <ctime>

// Every time the probes take or print is on this clock, the one PulseAudio and the X server
// also keep their own timing on.
inline double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline void SleepUntilMs(double at) {
  const double left = at - NowMs();
  if (left <= 0) return;
  timespec pause{static_cast<time_t>(left / 1e3), static_cast<long>(left * 1e6) % 1000000000L};
  nanosleep(&pause, nullptr);
}

inline void SleepMs(double duration) { SleepUntilMs(NowMs() + duration); }
