#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A JACK server of the test's own: jackd with the dummy driver under a private name, so it
// needs no sound card and meets no other server. Start makes it the process's default
// server; the destructor stops it.
//
// Only one runs at a time for a user, across processes: JACK keys some of a client's
// shared resources by the client's name alone, so two clients of the same name (Virelo's
// own are all called "Virelo") on two servers at once now and then fail to connect or miss
// their process cycles. Start waits, up to 240 s, for the other test programs' servers; ctest
// starts the JACK tests of one tree one at a time (tests/CMakeLists.txt).
struct JackServerOptions {
  int period = 256;       // frames; at 48 kHz
  bool realtime = false;  // its cycle at real-time priority, as a user's server runs
  int rate = 48000;       // Hz
};

class JackServer {
 public:
  explicit JackServer(JackServerOptions options = {}) : options_(options) {}
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Starts jackd and waits, bounded, until a client can connect. false: see Failure().
  bool Start();
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The jackd this started, for a test that signals it; -1 before Start or after a failure.
  [[nodiscard]] pid_t Pid() const { return pid_; }
  // What went wrong, with what jackd printed.
  [[nodiscard]] const std::string& Failure() const { return failure_; }

  // A server lost and one coming back, by the PID this one started: SIGKILL, then the same
  // server started again under the lock this one holds.
  void Kill();
  bool Restart() { return Spawn() && WaitUntilReady(); }
  // A server that stops answering and goes on: SIGSTOP and SIGCONT.
  void Pause() const;
  void Resume() const;

 private:
  bool Lock();
  bool Spawn();
  bool WaitUntilReady();
  bool Fail(const std::string& what);
  void Stop();

  JackServerOptions options_;
  int lock_ = -1;
  pid_t pid_ = -1;
  std::string name_;
  std::filesystem::path log_;
  std::string failure_;
};

}  // namespace testing_support
