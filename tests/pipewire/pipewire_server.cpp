/*
 * Runs a private sound desktop in a temporary folder and takes it down again. Start lays out the
 * folder, makes the environment for the children, then starts the bus and, through StartSound, the
 * three sound servers, waiting for a socket where a later step needs it. Each child goes through
 * Spawn into servers_, and the other methods rely on its order: index 0 is the bus, index 1 the
 * pipewire daemon. A failed spawn or wait goes through Fail, which keeps the text and returns
 * false, so that the && chain stops there. Stop ends the servers before it removes the folder they
 * write to.
 */
#include "pipewire_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/server_process.h"

// POSIX leaves it to the program to declare this array. It ends with a null pointer, where the
// loop in EnvironmentWith stops.
extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The message in WaitFor spells this out as "10 s", so the two change together.
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Program {
  const char* path;
  const char* package;
};
// The order counts: Start runs index 0, StartSound runs 1, 2 and 3.
constexpr Program kPrograms[] = {
    {"/usr/bin/dbus-daemon", "dbus-daemon"},
    {"/usr/bin/pipewire", "pipewire"},
    {"/usr/bin/wireplumber", "wireplumber"},
    {"/usr/bin/pipewire-pulse", "pipewire-pulse"},
};

// A file that cannot be opened reads as an empty string, so Fail can ask for a log that was never
// made.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "=" is part of the match: the name HOME finds "HOME=/x" but not "HOMEPAGE=/x".
bool HasPrefix(const char* entry, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::string_view(entry).starts_with(name + "=")) return true;
  }
  return false;
}

// This process's environment with `settings` ("NAME=value") in place of their old values
// and without the variables that would lead a client to another server or display.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> names{"DISPLAY",         "WAYLAND_DISPLAY",
                                 "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
                                 "PULSE_SERVER",    "JACK_DEFAULT_SERVER"};
  // "HOME=/tmp/x" adds HOME to the names, so the inherited HOME is left out below and the variable
  // does not appear twice.
  for (const std::string& setting : settings) names.push_back(setting.substr(0, setting.find('=')));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!HasPrefix(*entry, names)) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

}  // namespace

PipeWireServer::~PipeWireServer() { Stop(); }

std::string PipeWireServer::NotInstalled() {
  std::string missing;
  for (const Program& program : kPrograms) {
    if (access(program.path, X_OK) != 0)
      missing += std::string(missing.empty() ? "" : " ") + program.package;
  }
  if (missing.empty()) return "";
  return "PipeWire is not installed here (missing: " + missing +
         "); scripts/install-deps.sh test installs it.";
}

bool PipeWireServer::Start() {
  // mkdtemp writes the real name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/virelo-pipewire-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return Fail("cannot make a folder in /tmp");
  folder_ = pattern;
  const fs::path run = folder_ / "run";
  std::error_code error;
  fs::create_directories(run, error);
  fs::permissions(run, fs::perms::owner_all, error);
  fs::create_directories(folder_ / "config", error);
  // The null sink, and WirePlumber without Bluetooth.
  for (const char* part : {"pipewire", "wireplumber"}) {
    fs::copy(fs::path(VIRELO_PIPEWIRE_CONFIG) / part, folder_ / "config" / part,
             fs::copy_options::recursive, error);
  }

  const std::string bus = "unix:path=" + (run / "bus").string();
  pulseServer_ = "unix:" + (run / "pulse/native").string();
  // Has to be filled before the first Spawn, and stays a member because StartAgain spawns with it
  // too.
  environment_ = EnvironmentWith({"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                  "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                  "XDG_STATE_HOME=" + (folder_ / "state").string(),
                                  "DBUS_SESSION_BUS_ADDRESS=" + bus});
  // WirePlumber will not run without a session bus; the servers come up in the order a
  // user's session starts them.
  if (!Spawn(kPrograms[0].path, {"--session", "--nofork", "--nopidfile", "--address=" + bus}) ||
      !WaitFor(run / "bus") || !StartSound())
    return false;

  // This process's clients go to these servers, and never to a JACK server of jackd's.
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  // environment_ went to the children alone. Clients inside this process read its own environment,
  // so it gets the same addresses.
  setenv("PIPEWIRE_RUNTIME_DIR", run.c_str(), 1);
  setenv("PULSE_SERVER", pulseServer_.c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("JACK_DEFAULT_SERVER");
  return true;
}

// Expects the bus to run already, in Start as in StartAgain. pipewire's socket has to be there
// before the two servers that connect to it are started.
bool PipeWireServer::StartSound() {
  const fs::path run = folder_ / "run";
  return Spawn(kPrograms[1].path, {}) && WaitFor(run / "pipewire-0") &&
         Spawn(kPrograms[2].path, {}) && Spawn(kPrograms[3].path, {}) &&
         WaitFor(run / "pulse/native");
}

void PipeWireServer::KillDaemon() {
  // servers_ holds the bus, then pipewire, WirePlumber and pipewire-pulse.
  if (servers_.size() < 2) return;
  kill(servers_[1].pid, SIGKILL);
  // Reaps the daemon, so it is gone for good before the others are stopped.
  waitpid(servers_[1].pid, nullptr, 0);
  // With four servers the body runs for index 3 and then 2; the bus at 0 stays up.
  for (std::size_t index = servers_.size(); index-- > 2;) StopServer(servers_[index].pid);
  // With only the bus left, StartSound puts the new daemon at index 1 again.
  servers_.resize(1);
  // What the dead servers left, so that waiting for the sockets waits for the new ones.
  std::error_code ignored;
  for (const char* socket : {"pipewire-0", "pipewire-0.lock", "pipewire-0-manager",
                             "pipewire-0-manager.lock", "pulse/native"})
    fs::remove(folder_ / "run" / socket, ignored);
}

bool PipeWireServer::StartAgain() { return StartSound(); }

std::vector<pid_t> PipeWireServer::Pids() const {
  std::vector<pid_t> pids;
  pids.reserve(servers_.size());
  for (const Server& server : servers_) pids.push_back(server.pid);
  return pids;
}

void PipeWireServer::StopDaemon() {
  if (servers_.size() >= 2) kill(servers_[1].pid, SIGSTOP);
}

void PipeWireServer::ContinueDaemon() {
  if (servers_.size() >= 2) kill(servers_[1].pid, SIGCONT);
}

bool PipeWireServer::Spawn(const std::string& program, std::vector<std::string> arguments) {
  const std::string name = fs::path(program).filename();
  arguments.insert(arguments.begin(), program);
  // "/usr/bin/pipewire" logs to "pipewire.log". Fail builds the same name from Server::name, so
  // both must follow one rule.
  const pid_t pid = StartServer(std::move(arguments), folder_ / (name + ".log"), environment_);
  if (pid < 0) return Fail("fork failed");
  servers_.push_back({name, pid});
  return true;
}

// Looks every 20 ms, and only for the file's existence, which is why KillDaemon removes the old
// sockets before a restart.
bool PipeWireServer::WaitFor(const fs::path& socket) {
  const auto deadline = Clock::now() + kStartTimeout;
  while (Clock::now() < deadline) {
    for (Server& server : servers_) {
      int status = 0;
      // WNOHANG makes this a poll: it gives the pid only once the server has ended. A server that
      // dies early is reported then, not after the whole timeout.
      if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
        server.pid = -1;
        return Fail(server.name + " exited with code " + std::to_string(WEXITSTATUS(status)));
      }
    }
    if (fs::exists(socket)) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return Fail(socket.string() + " did not appear within 10 s");
}

// Returns false so that callers can write "return Fail(...)". The logs are copied into failure_
// now, since Stop deletes them with the folder.
bool PipeWireServer::Fail(const std::string& what) {
  failure_ = "PipeWire in " + folder_.string() + ": " + what;
  for (const Server& server : servers_)
    failure_ += "\n" + server.name + " printed:\n" + ReadFile(folder_ / (server.name + ".log"));
  return false;
}

void PipeWireServer::Stop() {
  ContinueDaemon();  // a stopped daemon ends only once it runs again
  // The last started first, so no server sees the one it needs go before it.
  for (std::size_t index = servers_.size(); index-- > 0;) StopServer(servers_[index].pid);
  servers_.clear();
  std::error_code ignored;
  // folder_ is empty if mkdtemp failed or Start never ran. The error_code keeps a failed removal
  // from throwing out of the destructor.
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

}  // namespace testing_support
