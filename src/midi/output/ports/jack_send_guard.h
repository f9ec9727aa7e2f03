#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace midi::output {

// True when a JACK server runs that a client can join. Asked before RtMidi's JACK API is made:
// RtMidi (5 and 6) loses a 16 KiB ring buffer every time it tries a server that is not there.
bool JackServerRuns();

// Keeps the sends to one RtMidi JACK port from ever blocking.
//
// RtMidi (5 and 6) hands each message to its process callback through a 16 KiB ring buffer,
// and while it is full its sendMessage waits, yielding, until there is room: if the server
// has gone or stopped processing, room never comes and the caller hangs. RtMidi does not say
// when its server shuts down, nor how full its buffer is. The guard finds out for itself with
// a JACK client of its own, without ports: the server tells it when it shuts down, and its
// process callback counts the cycles. A cycle drains RtMidi's whole buffer, so the bytes sent
// more than a few cycles ago are gone from it; the guard lets a message through only when the
// bytes that may still be there leave room for it.
class JackSendGuard {
 public:
  // Joins the running server; nothing when none runs. Never starts one.
  static std::unique_ptr<JackSendGuard> Join();
  ~JackSendGuard();
  JackSendGuard(const JackSendGuard&) = delete;
  JackSendGuard& operator=(const JackSendGuard&) = delete;

  // Asked before a message of `bytes` goes to RtMidi: kNoError when it will be taken at once,
  // kPortGone once the server has shut down, kNotReady while the server is not processing.
  // Waits at most about a second, and only once for each stall of the server.
  uint32_t Admit(std::size_t bytes);
  // Told after the message has gone.
  void Sent(std::size_t bytes);

  // The connections of the port `name` in the graph the server runs now; 0 when it has none
  // or is not there.
  int Connections(const std::string& name) const;
  // A connection made by jack_connect carries nothing until the server switches to the graph
  // that has it, at the start of a cycle: what a sender puts on its port in a cycle before
  // that is lost. Waits, at most about a second, until the running graph gives the port
  // `name` more connections than `before`.
  void WaitForConnection(const std::string& name, int before) const;
  // Waits, at most about a second, until the server has begun two more cycles, or has shut
  // down. A process callback that began before the call has then ended: the second cycle
  // begins only once every client has ended the first, on a server that runs synchronously,
  // and on any other once a client at real-time priority has, with the time it needs.
  void WaitForTwoCycles() const;

 private:
  // The bytes sent while the cycle count was `cycle`.
  struct Slot {
    uint64_t cycle = 0;
    std::size_t bytes = 0;
  };

  explicit JackSendGuard(jack_client_t* client) : client_(client) {}
  bool Fits(std::size_t bytes) const;
  bool WaitForRoom(std::size_t bytes) const;
  static int CountCycle(jack_nframes_t frames, void* self);
  static void NoteShutdown(jack_status_t code, const char* reason, void* self);

  jack_client_t* client_;
  std::atomic<uint64_t> cycles_{0};
  std::atomic<bool> shutDown_{false};
  std::array<Slot, 4> recent_{};       // indexed by cycle % 4: the cycles that may not be drained
  std::optional<uint64_t> stalledAt_;  // the cycle at which a wait for room ran out
};

}  // namespace midi::output
