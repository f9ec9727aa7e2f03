#pragma once

#include <atomic>
#include <cstdint>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// The periods of a stream whose thread is called once a period whether there is sound or
// not, as FluidSynth's own drivers are. After the source answers idle, the thread sleeps
// until Wake where it may (its own thread, blocking in its writes), so an idle piano costs
// no CPU; where it may not (a sound server's cycle waits for it), it writes silence without
// rendering. Either way the first period after a message renders it. The sender takes no
// lock and allocates nothing: Wake is an atomic load, and a futex wake only while the thread
// sleeps.
class RenderGate {
 public:
  explicit RenderGate(bool maySleep) noexcept : maySleep_(maySleep) {}

  // On the audio thread: the next `frames` frames of each channel, from `source` or silence.
  void Period(PeriodSource& source, int frames, float* left, float* right) noexcept;
  // From the sending thread, after each message.
  void Wake() noexcept;
  // Wakes the audio thread for good: it renders nothing more. Before its driver is deleted,
  // which waits for it.
  void Close() noexcept;
  // Whether the audio thread sleeps now, waiting for Wake.
  [[nodiscard]] bool Sleeps() const noexcept { return sleeping_.load(); }

 private:
  // Whether the period renders: after an idle answer, only once a message came.
  bool Resume(const PeriodSource& source) noexcept;

  const bool maySleep_;
  std::atomic<uint32_t> wakes_{0};
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> closed_{false};
  bool idle_ = false;  // the audio thread's own: the source's last answer
};

}  // namespace midi::output
