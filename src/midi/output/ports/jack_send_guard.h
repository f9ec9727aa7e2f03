#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "midi/output/ports/jack_watch.h"

namespace midi::output {

// Keeps the sends to one RtMidi JACK port from ever blocking.
//
// RtMidi (5 and 6) hands each message to its process callback through a 16 KiB ring buffer,
// and while it is full its sendMessage waits, yielding, until there is room: if the server
// has gone or stopped processing, room never comes and the caller hangs. RtMidi does not say
// how full its buffer is. A cycle drains RtMidi's whole buffer, so the bytes sent more than a
// few cycles ago are gone from it; the guard counts the cycles with a JackWatch and lets a
// message through only when the bytes that may still be there leave room for it.
class JackSendGuard {
 public:
  // `watch` watches the port's server and outlives the guard.
  explicit JackSendGuard(const JackWatch& watch) : watch_(watch) {}

  // Asked before a message of `bytes` goes to RtMidi: kNoError when it will be taken at once,
  // kPortGone once the server has shut down, kNotReady while the server is not processing.
  // Waits at most kJackWaitLimit, and only once for each stall of the server.
  uint32_t Admit(std::size_t bytes);
  // Told after the message has gone.
  void Sent(std::size_t bytes);

 private:
  // The bytes sent while the cycle count was `cycle`.
  struct Slot {
    uint64_t cycle = 0;
    std::size_t bytes = 0;
  };

  [[nodiscard]] bool Fits(std::size_t bytes) const;
  [[nodiscard]] bool WaitForRoom(std::size_t bytes) const;

  const JackWatch& watch_;
  std::array<Slot, 4> recent_{};       // indexed by cycle % 4: the cycles that may not be drained
  std::optional<uint64_t> stalledAt_;  // the cycle at which a wait for room ran out
};

}  // namespace midi::output
