#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A PulseAudio server of the test's own, as a user's session starts one but without its
// default script: one null sink "virelo-null" at kSinkRate, the native protocol on a socket in
// a fresh folder, no idle exit. Start points this process's clients at it (PULSE_SERVER);
// the test kills, stops and continues it by the process id it got when it started it. The
// destructor ends it and removes the folder.
class PulseServer {
 public:
  static constexpr const char* kSinkMonitor = "virelo-null.monitor";
  // Not 48 kHz, the rate a stream takes when the server does not answer, so that a stream
  // at the sink's rate shows that it asked.
  static constexpr int kSinkRate = 44100;

  PulseServer() = default;
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Why no PulseAudio can be started here; empty when it is installed.
  static std::string NotInstalled();

  // Starts the server, or starts it again after Kill, and waits, bounded, until its socket
  // is there. false: see Failure().
  bool Start();
  // SIGKILL, as a crash ends it; its socket file is removed, as a new server replaces it.
  void Kill();
  // SIGSTOP and SIGCONT: a server that hangs, and goes on.
  void Pause();
  void Continue();

  [[nodiscard]] const std::string& Address() const { return address_; }
  [[nodiscard]] const std::string& Failure() const { return failure_; }

 private:
  bool Fail(const std::string& what);

  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = -1;
  bool paused_ = false;
  std::string failure_;
};

}  // namespace testing_support
