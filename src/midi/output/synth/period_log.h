#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace midi::output {

// A record of the audio thread's periods, for a benchmark that counts late ones. The audio
// thread writes into room made beforehand, without a lock; the benchmark reads it once the
// driver has stopped.
class PeriodLog {
 public:
  struct Period {
    int64_t startNs;   // steady clock, when rendering began
    int64_t renderNs;  // how long rendering took
    bool afterSleep;   // the source had answered idle before it: the stream may have paused
  };

  // Keeps the last `capacity` periods.
  explicit PeriodLog(std::size_t capacity) : periods_(capacity) {}

  // From the audio thread.
  void Record(const Period& period) noexcept {
    const uint64_t count = count_.load(std::memory_order_relaxed);
    periods_[count % periods_.size()] = period;
    count_.store(count + 1, std::memory_order_release);
  }
  static int64_t NowNs() noexcept;

  // The periods kept, oldest first; once the driver has stopped.
  [[nodiscard]] std::vector<Period> Periods() const;

  // The synth being logged, so that a report can give its voice count beside the periods.
  // Set when the synth opens; FluidSynth's lock is taken for the count, so never from the
  // audio thread.
  void SetSynth(fluid_synth_t* synth) noexcept { synth_ = synth; }
  [[nodiscard]] int ActiveVoices() const;

 private:
  std::vector<Period> periods_;
  std::atomic<uint64_t> count_{0};
  fluid_synth_t* synth_ = nullptr;
};

}  // namespace midi::output
