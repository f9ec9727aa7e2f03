#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// Records a PulseAudio source, one channel of 32-bit float at 48 kHz, from when it starts.
// It runs on the test's own thread: nothing is read but while RecordUntil waits, and the
// server keeps what came in between.
class MonitorRecording {
 public:
  static constexpr double kSampleRate = 48000;
  // How long the server and its session manager get for each step of the start.
  static constexpr std::chrono::milliseconds kConnectTimeout{10000};

  MonitorRecording() = default;
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Connects to `server` and starts recording `source`. false: see Failure().
  bool Start(const std::string& server, const std::string& source);
  // Reads until `enough` says the samples so far are enough, at most `timeout`; false
  // when they never were.
  bool RecordUntil(const std::function<bool(std::span<const float>)>& enough,
                   std::chrono::milliseconds timeout);
  [[nodiscard]] std::span<const float> Samples() const { return samples_; }
  [[nodiscard]] const std::string& Failure() const { return failure_; }

 private:
  bool Iterate(std::chrono::steady_clock::time_point deadline);
  bool WaitForSource(const std::string& source);
  bool ConnectStream(const std::string& source);
  bool WaitUntilReady(const std::function<bool()>& ready, const std::function<bool()>& failed,
                      std::chrono::milliseconds timeout = kConnectTimeout);
  void TakeWhatArrived();
  bool Fail(const std::string& what);

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<float> samples_;
  std::string failure_;
};

}  // namespace testing_support
