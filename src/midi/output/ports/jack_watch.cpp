/*
 * Joins the JACK server as a client and keeps a cycle count and a shutdown flag, both atomic
 * because JACK's threads write them while callers poll. The waits sleep kJackPoll between looks
 * and return nothing, so a caller cannot tell success from a timeout.
 */
#include "midi/output/ports/jack_watch.h"

#include <algorithm>
#include <thread>

#include "midi/output/jack_joining.h"

namespace midi::output {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kClientName = "Virelo-watch";

jack_client_t* OpenClient() { return JoinJack(kClientName, nullptr); }

}  // namespace

bool JackServerRuns() {
  jack_client_t* client = OpenClient();
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

std::unique_ptr<JackWatch> JackWatch::Join() {
  jack_client_t* client = OpenClient();
  if (client == nullptr) return nullptr;
  // The watch owns the client from here, so a failing return below also closes it. Both callbacks
  // are set before activation, as JACK requires.
  std::unique_ptr<JackWatch> watch(new JackWatch(client));
  jack_on_info_shutdown(client, &NoteShutdown, watch.get());
  if (jack_set_process_callback(client, &CountCycle, watch.get()) != 0) return nullptr;
  if (jack_activate(client) != 0) return nullptr;
  return watch;
}

// Closing the client ends its callbacks before the atomics they write are destroyed.
JackWatch::~JackWatch() { jack_client_close(client_); }

int JackWatch::Connections(const std::string& name) const {
  const jack_port_t* port = jack_port_by_name(client_, name.c_str());
  return port == nullptr ? 0 : std::max(jack_port_connected(port), 0);
}

void JackWatch::WaitForConnection(const std::string& name, int before) const {
  const auto deadline = Clock::now() + kJackWaitLimit;
  while (Connections(name) <= before && Clock::now() < deadline && !ShutDown())
    std::this_thread::sleep_for(kJackPoll);
}

void JackWatch::WaitForTwoCycles() const {
  // Called at count 10, this waits for 12: cycle 10 may still be running, and 11 may begin at
  // once.
  const uint64_t target = Cycles() + 2;
  const auto deadline = Clock::now() + kJackWaitLimit;
  while (Cycles() < target && Clock::now() < deadline && !ShutDown())
    std::this_thread::sleep_for(kJackPoll);
}

int JackWatch::CountCycle(jack_nframes_t /*frames*/, void* self) {
  static_cast<JackWatch*>(self)->cycles_.fetch_add(1);
  return 0;
}

void JackWatch::NoteShutdown(jack_status_t /*code*/, const char* /*reason*/, void* self) {
  static_cast<JackWatch*>(self)->shutDown_.store(true);
}

}  // namespace midi::output
