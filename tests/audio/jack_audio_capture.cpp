/*
 * Joins a JACK server as a client that records two inputs into buffers of fixed size, and answers
 * questions about the server's ports. Open must succeed before the port queries and Listen are
 * used, as they work on the open client. From then on JACK's own thread runs Process, which
 * appends samples and then publishes the new frame count; the test's thread reads only below that
 * count. A failure inside Open goes through Fail, which keeps the message and closes the client.
 */
#include "jack_audio_capture.h"

#include <algorithm>
#include <thread>

namespace testing_support {
namespace {

constexpr std::size_t kCapacity = std::size_t{48000} * 30;  // frames, 30 s at 48 kHz
constexpr const char* kClientName = "virelo-audio-capture";
constexpr auto kPoll = std::chrono::milliseconds(5);

std::vector<std::string> Names(const char** ports) {
  std::vector<std::string> names;
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port)
    names.emplace_back(*port);
  // JACK hands the array over to the caller, so it is freed here, after the names have been copied
  // out of it.
  jack_free(static_cast<void*>(ports));
  return names;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so a timeout of 0 still checks it once.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// The buffers get their full size here so that Process, on the real-time thread, never has to
// allocate.
JackAudioCapture::JackAudioCapture() : recorded_(kChannels, std::vector<float>(kCapacity)) {}

JackAudioCapture::~JackAudioCapture() { Close(); }

bool JackAudioCapture::Open(const std::string& server) {
  frames_.store(0);
  jack_status_t status{};
  client_ = jack_client_open(
      kClientName,
      static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName), &status,
      server.c_str());
  if (client_ == nullptr) return Fail("cannot join the server, status " + std::to_string(status));
  rate_ = jack_get_sample_rate(client_);
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    const std::string name = "in_" + std::to_string(channel + 1);
    inputs_.push_back(
        jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    if (inputs_.back() == nullptr) return Fail("cannot register " + name);
  }
  // Activation comes last because Process may run at once and reads inputs_ for both channels.
  if (jack_set_process_callback(client_, &Process, this) != 0 || jack_activate(client_) != 0)
    return Fail("cannot activate the client");
  return true;
}

void JackAudioCapture::Close() {
  if (client_ == nullptr) return;
  // Closing the client ends the callbacks, so inputs_ may be cleared only after it.
  jack_client_close(client_);
  client_ = nullptr;
  inputs_.clear();
}

std::vector<std::string> JackAudioCapture::OtherAudioOutputs() const {
  std::vector<std::string> others;
  for (const std::string& name :
       Names(jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))) {
    // Physical ports belong to the server's sound card side. This client registers inputs only, so
    // its own ports are not in the list.
    const jack_port_t* port = jack_port_by_name(client_, name.c_str());
    if (port != nullptr && (jack_port_flags(port) & JackPortIsPhysical) == 0)
      others.push_back(name);
  }
  return others;
}

std::vector<std::string> JackAudioCapture::ConnectionsOf(const std::string& port,
                                                         std::chrono::milliseconds timeout) const {
  const jack_port_t* found = jack_port_by_name(client_, port.c_str());
  if (found == nullptr) return {};
  // The result of the wait is not needed: if the time runs out, the list below is simply empty.
  WaitFor([&] { return jack_port_connected(found) > 0; }, timeout);
  return Names(jack_port_get_all_connections(client_, found));
}

bool JackAudioCapture::Listen(const std::vector<std::string>& outputs) {
  for (std::size_t channel = 0; channel < std::min(outputs.size(), kChannels); ++channel) {
    // Stops at the first failure and leaves the connections already made in place.
    if (jack_connect(client_, outputs[channel].c_str(), jack_port_name(inputs_[channel])) != 0)
      return false;
  }
  return true;
}

bool JackAudioCapture::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitFor([&] { return Frames() >= count; }, timeout);
}

std::vector<float> JackAudioCapture::Channel(std::size_t channel, std::size_t from,
                                             std::size_t count) const {
  // Clips the range to what is recorded: with 100 frames there, from 80 and count 50 give 20
  // samples.
  const std::size_t end = std::min(from + count, Frames());
  if (from >= end) return {};
  const auto& samples = recorded_[channel];
  return {samples.begin() + static_cast<std::ptrdiff_t>(from),
          samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

int JackAudioCapture::Process(jack_nframes_t frames, void* self) {
  auto& capture = *static_cast<JackAudioCapture*>(self);
  capture.cycles_.fetch_add(1);
  const std::size_t at = capture.frames_.load(std::memory_order_relaxed);
  // Once the buffer is full this is 0, so later cycles are still counted but add no samples.
  const std::size_t taken = std::min<std::size_t>(frames, kCapacity - at);
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    const auto* in =
        static_cast<const float*>(jack_port_get_buffer(capture.inputs_[channel], frames));
    std::copy_n(in, taken, capture.recorded_[channel].begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Stored only after both channels are copied, so a reader that sees the new count also finds its
  // samples.
  capture.frames_.store(at + taken);
  return 0;
}

bool JackAudioCapture::Fail(const std::string& what) {
  failure_ = "JACK audio capture client: " + what;
  Close();
  return false;
}

}  // namespace testing_support
