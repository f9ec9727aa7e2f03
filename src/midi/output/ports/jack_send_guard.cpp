#include "midi/output/ports/jack_send_guard.h"

#include <thread>

#include "midi/result_codes.h"

namespace midi::output {
namespace {

using Clock = std::chrono::steady_clock;

// RtMidi puts the message's length, an int, before each message in its buffer.
constexpr std::size_t kLengthBytes = sizeof(int);
// Half of RtMidi's 16 KiB buffer, so that a cycle more or less in the count below never
// fills it. Even the mute strip, 65 messages a pass, stays far below it in any one cycle.
constexpr std::size_t kBudget = 8192;
// Bytes sent while the count was c are drained once it reaches c + 3: the cycle that raised
// it to c + 1 may have run RtMidi's callback before they were written, but the next one
// starts after that cycle ends, and the one after that only once the next one has ended.
constexpr uint64_t kCyclesToDrain = 3;

}  // namespace

uint32_t JackSendGuard::Admit(std::size_t bytes) {
  if (watch_.ShutDown()) return kPortGone;
  if (Fits(bytes)) {
    stalledAt_.reset();
    return kNoError;
  }
  // The server has not moved since a wait ran out: no use waiting again.
  if (stalledAt_ == watch_.Cycles()) return kNotReady;
  if (WaitForRoom(bytes)) {
    stalledAt_.reset();
    return kNoError;
  }
  if (watch_.ShutDown()) return kPortGone;
  stalledAt_ = watch_.Cycles();
  return kNotReady;
}

void JackSendGuard::Sent(std::size_t bytes) {
  // Counted at the count seen after the write, never before it.
  const uint64_t now = watch_.Cycles();
  Slot& slot = recent_[now % recent_.size()];
  if (slot.cycle != now) slot = {now, 0};
  slot.bytes += kLengthBytes + bytes;
}

bool JackSendGuard::Fits(std::size_t bytes) const {
  const uint64_t now = watch_.Cycles();
  std::size_t inBuffer = 0;
  for (const Slot& slot : recent_) {
    if (now - slot.cycle < kCyclesToDrain) inBuffer += slot.bytes;
  }
  return inBuffer + kLengthBytes + bytes <= kBudget;
}

bool JackSendGuard::WaitForRoom(std::size_t bytes) const {
  const auto deadline = Clock::now() + kJackWaitLimit;
  while (Clock::now() < deadline && !watch_.ShutDown()) {
    std::this_thread::sleep_for(kJackPoll);
    if (Fits(bytes)) return true;
  }
  return false;
}

}  // namespace midi::output
