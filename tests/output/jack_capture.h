#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// How long a message may take to reach the capture port before the test gives up on it.
constexpr auto kArrival = std::chrono::seconds(5);

// A JACK client with one MIDI input port that records the bytes of every event reaching it.
class JackCapture {
 public:
  using Message = std::vector<uint8_t>;

  JackCapture() = default;
  ~JackCapture();
  JackCapture(const JackCapture&) = delete;
  JackCapture& operator=(const JackCapture&) = delete;

  // Joins `server` as client `clientName` and starts listening. false: see Failure(). The
  // default name is longer than a device's product name, as many ports' names are.
  bool Open(const std::string& server,
            const std::string& clientName = "virelo-capture-client-of-the-test");
  // Leaves the server; the port disappears from it.
  void Close();
  // The input port's full name, as JACK and RtMidi list it.
  [[nodiscard]] const std::string& PortName() const { return portName_; }
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  // The server shut the client out (it stopped, or it took the client for hung on a loaded
  // machine): nothing reaches the port any more until it is opened again.
  [[nodiscard]] bool ShutOut() const { return shutOut_.load(); }

  // Waits at most `timeout` until a port is connected to the input port; false if none was.
  bool WaitForConnection(std::chrono::milliseconds timeout);
  // Waits at most `timeout` until `count` messages have arrived; answers all that did.
  std::vector<Message> WaitForMessages(std::size_t count, std::chrono::milliseconds timeout);

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void ShutDown(void* self);
  bool Fail(const std::string& what);

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::string portName_;
  std::string failure_;
  std::atomic<bool> shutOut_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
};

}  // namespace testing_support
