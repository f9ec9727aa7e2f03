#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace midi::output {

// True when a JACK server runs that a client can join. Asked before RtMidi's JACK API is made:
// RtMidi (5 and 6) loses a 16 KiB ring buffer every time it tries a server that is not there.
bool JackServerRuns();

// How long a wait on the JACK server lasts at most: longer than three cycles of any period a
// server is run with. And how often a wait looks again.
constexpr std::chrono::seconds kJackWaitLimit{1};
// How long work on a server that has answered may take on a loaded machine: joining it again
// through RtMidi, listing its ports, opening one.
constexpr std::chrono::seconds kJackWorkLimit{3};
constexpr std::chrono::milliseconds kJackPoll{1};

// Watches the JACK server that an RtMidi JACK port lives on, with a JACK client of its own
// without ports, since RtMidi says nothing of its server: the server tells it when it shuts
// down, its process callback counts the cycles, and it reads the running graph.
class JackWatch {
 public:
  // Joins the running server; nothing when none runs. Never starts one.
  static std::unique_ptr<JackWatch> Join();
  ~JackWatch();
  JackWatch(const JackWatch&) = delete;
  JackWatch& operator=(const JackWatch&) = delete;

  // The cycles the server has begun since the watch joined it.
  [[nodiscard]] uint64_t Cycles() const noexcept { return cycles_.load(); }
  // Whether the server has shut down.
  [[nodiscard]] bool ShutDown() const noexcept { return shutDown_.load(); }

  // The connections of the port `name` in the graph the server runs now; 0 when it has none
  // or is not there.
  int Connections(const std::string& name) const;
  // A connection made by jack_connect carries nothing until the server switches to the graph
  // that has it, at the start of a cycle: what a sender puts on its port in a cycle before
  // that is lost. Waits, at most kJackWaitLimit, until the running graph gives the port
  // `name` more connections than `before`.
  void WaitForConnection(const std::string& name, int before) const;
  // Waits, at most kJackWaitLimit, until the server has begun two more cycles, or has shut
  // down. A process callback that began before the call has then ended: the second cycle
  // begins only once every client has ended the first, on a server that runs synchronously,
  // and on any other once a client at real-time priority has, with the time it needs.
  void WaitForTwoCycles() const;

 private:
  explicit JackWatch(jack_client_t* client) : client_(client) {}
  static int CountCycle(jack_nframes_t frames, void* self);
  static void NoteShutdown(jack_status_t code, const char* reason, void* self);

  jack_client_t* client_;
  std::atomic<uint64_t> cycles_{0};
  std::atomic<bool> shutDown_{false};
};

}  // namespace midi::output
