#include "midi/output/ports/jack_send_guard.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "midi/output/silenced_stderr.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kClientName = "Virelo-watch";
// RtMidi puts the message's length, an int, before each message in its buffer.
constexpr std::size_t kLengthBytes = sizeof(int);
// Half of RtMidi's 16 KiB buffer, so that a cycle more or less in the count below never
// fills it. Even the mute strip, 65 messages a pass, stays far below it in any one cycle.
constexpr std::size_t kBudget = 8192;
// Bytes sent while the count was c are drained once it reaches c + 3: the cycle that raised
// it to c + 1 may have run RtMidi's callback before they were written, but the next one
// starts after that cycle ends, and the one after that only once the next one has ended.
constexpr uint64_t kCyclesToDrain = 3;
// Longer than three cycles of any period a JACK server is run with.
constexpr auto kRoomWait = std::chrono::seconds(1);
constexpr auto kRoomPoll = std::chrono::milliseconds(1);

jack_client_t* OpenClient() {
  // libjack prints to stderr when it finds no server.
  const SilencedStderr quiet;
  return jack_client_open(kClientName, JackNoStartServer, nullptr);
}

}  // namespace

bool JackServerRuns() {
  jack_client_t* client = OpenClient();
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

std::unique_ptr<JackSendGuard> JackSendGuard::Join() {
  jack_client_t* client = OpenClient();
  if (client == nullptr) return nullptr;
  std::unique_ptr<JackSendGuard> guard(new JackSendGuard(client));
  jack_on_info_shutdown(client, &NoteShutdown, guard.get());
  if (jack_set_process_callback(client, &CountCycle, guard.get()) != 0) return nullptr;
  if (jack_activate(client) != 0) return nullptr;
  return guard;
}

JackSendGuard::~JackSendGuard() {
  // Leaving a server that has gone away makes libjack complain on stderr.
  const SilencedStderr quiet;
  jack_client_close(client_);
}

uint32_t JackSendGuard::Admit(std::size_t bytes) {
  if (shutDown_.load()) return kPortGone;
  if (Fits(bytes)) {
    stalledAt_.reset();
    return kNoError;
  }
  // The server has not moved since a wait ran out: no use waiting again.
  if (stalledAt_ == cycles_.load()) return kNotReady;
  if (WaitForRoom(bytes)) {
    stalledAt_.reset();
    return kNoError;
  }
  if (shutDown_.load()) return kPortGone;
  stalledAt_ = cycles_.load();
  return kNotReady;
}

void JackSendGuard::Sent(std::size_t bytes) {
  // Counted at the count seen after the write, never before it.
  const uint64_t now = cycles_.load();
  Slot& slot = recent_[now % recent_.size()];
  if (slot.cycle != now) slot = {now, 0};
  slot.bytes += kLengthBytes + bytes;
}

int JackSendGuard::Connections(const std::string& name) const {
  const jack_port_t* port = jack_port_by_name(client_, name.c_str());
  return port == nullptr ? 0 : std::max(jack_port_connected(port), 0);
}

void JackSendGuard::WaitForConnection(const std::string& name, int before) const {
  const auto deadline = Clock::now() + kRoomWait;
  while (Connections(name) <= before && Clock::now() < deadline && !shutDown_.load())
    std::this_thread::sleep_for(kRoomPoll);
}

void JackSendGuard::WaitForTwoCycles() const {
  const uint64_t target = cycles_.load() + 2;
  const auto deadline = Clock::now() + kRoomWait;
  while (cycles_.load() < target && Clock::now() < deadline && !shutDown_.load())
    std::this_thread::sleep_for(kRoomPoll);
}

bool JackSendGuard::Fits(std::size_t bytes) const {
  const uint64_t now = cycles_.load();
  std::size_t inBuffer = 0;
  for (const Slot& slot : recent_) {
    if (now - slot.cycle < kCyclesToDrain) inBuffer += slot.bytes;
  }
  return inBuffer + kLengthBytes + bytes <= kBudget;
}

bool JackSendGuard::WaitForRoom(std::size_t bytes) const {
  const auto deadline = Clock::now() + kRoomWait;
  while (Clock::now() < deadline && !shutDown_.load()) {
    std::this_thread::sleep_for(kRoomPoll);
    if (Fits(bytes)) return true;
  }
  return false;
}

int JackSendGuard::CountCycle(jack_nframes_t /*frames*/, void* self) {
  static_cast<JackSendGuard*>(self)->cycles_.fetch_add(1);
  return 0;
}

void JackSendGuard::NoteShutdown(jack_status_t /*code*/, const char* /*reason*/, void* self) {
  static_cast<JackSendGuard*>(self)->shutDown_.store(true);
}

}  // namespace midi::output
