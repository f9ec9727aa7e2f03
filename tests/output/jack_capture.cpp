/*
 * Records the MIDI events reaching one JACK input port, so a test can compare them with what was
 * sent. Open joins a running server and activates the client; from then on libjack calls Process
 * on its own thread, which appends to messages_ under mutex_ and wakes WaitForMessages. The list
 * is never cleared, so counts run on across a Close and a new Open.
 */
#include "jack_capture.h"

#include <jack/midiport.h>

#include <thread>

namespace testing_support {

JackCapture::~JackCapture() { Close(); }

bool JackCapture::Open(const std::string& server, const std::string& clientName) {
  jack_status_t status{};
  client_ = jack_client_open(
      clientName.c_str(),
      static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName), &status,
      server.c_str());
  if (client_ == nullptr) return Fail("cannot join the server, status " + std::to_string(status));
  port_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (port_ == nullptr) return Fail("cannot register the MIDI input port");
  portName_ = jack_port_name(port_);
  shutOut_ = false;
  // Callbacks go in before jack_activate, as libjack refuses them on an active client.
  jack_on_shutdown(client_, &ShutDown, this);
  if (jack_set_process_callback(client_, &Process, this) != 0 || jack_activate(client_) != 0)
    return Fail("cannot activate the client");
  return true;
}

void JackCapture::Close() {
  if (client_ == nullptr) return;
  jack_client_close(client_);
  client_ = nullptr;
  port_ = nullptr;
}

std::vector<JackCapture::Message> JackCapture::WaitForMessages(std::size_t count,
                                                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A timeout just ends the wait, so the answer may hold fewer than `count` messages.
  arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
  return messages_;
}

bool JackCapture::WaitForConnection(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (jack_port_connected(port_) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int JackCapture::Process(jack_nframes_t frames, void* self) {
  auto& capture = *static_cast<JackCapture*>(self);
  void* buffer = jack_port_get_buffer(capture.port_, frames);
  const uint32_t events = jack_midi_get_event_count(buffer);
  if (events == 0) return 0;
  {
    const std::lock_guard lock(capture.mutex_);
    for (uint32_t index = 0; index < events; ++index) {
      jack_midi_event_t event{};
      // The event's bytes lie in the port's buffer, valid for this cycle only, hence the copy.
      if (jack_midi_event_get(&event, buffer, index) == 0)
        capture.messages_.emplace_back(event.buffer, event.buffer + event.size);
    }
  }
  capture.arrived_.notify_all();
  return 0;
}

void JackCapture::ShutDown(void* self) { static_cast<JackCapture*>(self)->shutOut_ = true; }

// Leaves the server too, so a failed Open keeps no half-made client; before one exists, Close does
// nothing.
bool JackCapture::Fail(const std::string& what) {
  failure_ = "JACK capture client: " + what;
  Close();
  return false;
}

}  // namespace testing_support
