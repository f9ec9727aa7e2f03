#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A JACK server of the test's own: jackd with the dummy driver under a private name, so it
// needs no sound card and meets no other server. Start makes it the process's default
// server; the destructor stops it.
class JackServer {
 public:
  JackServer() = default;
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Starts jackd and waits, bounded, until a client can connect. false: see Failure().
  bool Start();
  [[nodiscard]] const std::string& Name() const { return name_; }
  // What went wrong, with what jackd printed.
  [[nodiscard]] const std::string& Failure() const { return failure_; }

 private:
  bool Spawn();
  bool WaitUntilReady();
  bool Fail(const std::string& what);
  void Stop();

  pid_t pid_ = -1;
  std::string name_;
  std::filesystem::path log_;
  std::string failure_;
};

}  // namespace testing_support
