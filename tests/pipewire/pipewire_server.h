#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A PipeWire desktop of the test's own, as Debian's packages start it for a user: a D-Bus
// session bus, pipewire, WirePlumber and pipewire-pulse, all keeping their files in a fresh
// folder, with one null sink "virelo-null" for the only sound device. Start points this
// process at it (XDG_RUNTIME_DIR, PULSE_SERVER), so FluidSynth, libpulse and PipeWire's
// libjack all find it; the destructor stops the servers and removes the folder.
class PipeWireServer {
 public:
  static constexpr const char* kSinkMonitor = "virelo-null.monitor";

  PipeWireServer() = default;
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  // Why no PipeWire can be started here, naming the packages that are missing; empty when
  // all of PipeWire's programs are installed.
  static std::string NotInstalled();

  // Starts the servers and waits, bounded, until a PulseAudio client can connect. false:
  // see Failure().
  bool Start();
  [[nodiscard]] const std::string& PulseServer() const { return pulseServer_; }
  // The pipewire daemon, by the PID this started it with: SIGKILL, as a crash ends it, and
  // WirePlumber and pipewire-pulse stopped after it; StartAgain brings all three back.
  void KillDaemon();
  bool StartAgain();
  // The servers' PIDs, for a benchmark that reads their CPU time.
  [[nodiscard]] std::vector<pid_t> Pids() const;
  // SIGSTOP and SIGCONT to the daemon: a server that hangs and comes to again.
  void StopDaemon();
  void ContinueDaemon();
  // What went wrong, with what the servers printed.
  [[nodiscard]] const std::string& Failure() const { return failure_; }

 private:
  struct Server {
    std::string name;
    pid_t pid = -1;
  };

  bool StartSound();
  bool Spawn(const std::string& program, std::vector<std::string> arguments);
  bool WaitFor(const std::filesystem::path& socket);
  bool Fail(const std::string& what);
  void Stop();

  std::filesystem::path folder_;
  std::vector<std::string> environment_;
  std::vector<Server> servers_;  // in the order they started
  std::string pulseServer_;
  std::string failure_;
};

}  // namespace testing_support
