/*
 * Reads back what the audio thread logged: the kept periods in order of time, and the logged
 * synth's count of sounding voices.
 */
#include "midi/output/synth/period_log.h"

#include <algorithm>
#include <chrono>

namespace midi::output {

int64_t PeriodLog::NowNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<PeriodLog::Period> PeriodLog::Periods() const {
  // Pairs with the release store in Record, so each period counted here is fully written.
  const uint64_t count = count_.load(std::memory_order_acquire);
  const uint64_t kept = std::min<uint64_t>(count, periods_.size());
  std::vector<Period> oldestFirst;
  oldestFirst.reserve(kept);
  // With room for 4 and 6 recorded, i runs from 2 to 5 and reads slots 2, 3, 0, 1.
  for (uint64_t i = count - kept; i < count; ++i)
    oldestFirst.push_back(periods_[i % periods_.size()]);
  return oldestFirst;
}

int PeriodLog::ActiveVoices() const {
  return synth_ == nullptr ? 0 : fluid_synth_get_active_voice_count(synth_);
}

}  // namespace midi::output
