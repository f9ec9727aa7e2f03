#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Polls `done` until it answers true; false when `timeout` runs out first.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A JACK client of the test's own with two audio inputs, recording what reaches them from the
// moment it joins, and a view of the graph the way any client sees it.
class JackAudioCapture {
 public:
  static constexpr std::size_t kChannels = 2;

  JackAudioCapture();
  ~JackAudioCapture();
  JackAudioCapture(const JackAudioCapture&) = delete;
  JackAudioCapture& operator=(const JackAudioCapture&) = delete;

  // Joins `server` and starts recording, from frame 0. false: see Failure().
  bool Open(const std::string& server);
  // Leaves the server.
  void Close();
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  [[nodiscard]] double SampleRate() const { return rate_; }

  // The audio output ports that are neither the server's own nor this client's: those of the
  // stream under test.
  [[nodiscard]] std::vector<std::string> OtherAudioOutputs() const;
  // The full names of the ports that `port` is connected to, once it is connected to any
  // within `timeout`: JACK makes a connection part of the graph that its clients read at
  // the server's next cycle, after jack_connect has returned.
  [[nodiscard]] std::vector<std::string> ConnectionsOf(const std::string& port,
                                                       std::chrono::milliseconds timeout) const;
  // Connects `outputs[k]` to input k. false when a connection fails.
  bool Listen(const std::vector<std::string>& outputs);

  // The frames recorded so far, and a wait until there are `count` of them.
  [[nodiscard]] std::size_t Frames() const { return frames_.load(); }
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  // `count` frames of one channel from frame `from`; only frames recorded already.
  [[nodiscard]] std::vector<float> Channel(std::size_t channel, std::size_t from,
                                           std::size_t count) const;
  // The process cycles this client has been called for.
  [[nodiscard]] uint64_t Cycles() const { return cycles_.load(); }

 private:
  static int Process(jack_nframes_t frames, void* self);
  bool Fail(const std::string& what);

  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> inputs_;
  double rate_ = 0;
  std::string failure_;
  std::vector<std::vector<float>> recorded_;  // made before the client joins
  std::atomic<std::size_t> frames_{0};
  std::atomic<uint64_t> cycles_{0};
};

}  // namespace testing_support
