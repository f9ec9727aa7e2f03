#pragma once

#include <atomic>
#include <cstdint>

namespace midi::output {

// Lets the audio thread sleep while the synth is silent, and wakes it at the next message:
// an idle piano then costs no CPU, yet a key still sounds within one period. The thread
// asks before each period; a message wakes it with an atomic increment and, only when it
// sleeps, a futex wake, so the sender takes no lock and allocates nothing.
class RenderGate {
 public:
  // How long the synth stays silent, with no message, before the thread sleeps; 0, the
  // start, never lets it sleep (for drivers that must be answered every period). Set only
  // while no audio thread runs.
  void SetIdleFrames(int64_t idleFrames) noexcept { idleFrames_ = idleFrames; }

  // From the thread that sends messages, after the message took effect.
  void MessageArrived() noexcept;
  // From the audio thread before it renders `frames`, `heard` whether its last period was
  // audible: sleeps while the synth has been silent for `idleFrames` and no message came.
  // Whether it slept.
  bool BeforePeriod(int frames, bool heard) noexcept;
  // From the audio thread: whether the next BeforePeriod would sleep. The decision alone,
  // so that it can be checked without a second thread.
  bool WouldSleep(int frames, bool heard) noexcept;
  // Wakes the audio thread for good; before its driver is deleted, which waits for it.
  void Close() noexcept;

 private:
  int64_t idleFrames_ = 0;
  std::atomic<uint32_t> messages_{0};
  std::atomic<bool> closed_{false};
  // The audio thread's own.
  uint32_t seen_ = 0;
  int64_t silentFrames_ = 0;
};

}  // namespace midi::output
