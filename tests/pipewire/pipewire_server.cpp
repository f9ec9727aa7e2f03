#include "pipewire_server.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Program {
  const char* path;
  const char* package;
};
constexpr Program kPrograms[] = {
    {"/usr/bin/dbus-daemon", "dbus-daemon"},
    {"/usr/bin/pipewire", "pipewire"},
    {"/usr/bin/wireplumber", "wireplumber"},
    {"/usr/bin/pipewire-pulse", "pipewire-pulse"},
};

// The only sound device: a sink that plays into nothing, and whose monitor records it.
constexpr const char* kNullSink = R"(context.objects = [
  { factory = adapter
    args = {
      factory.name   = support.null-audio-sink
      node.name      = virelo-null
      media.class    = Audio/Sink
      audio.position = [ FL FR ]
      object.linger  = true
    }
  }
]
)";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  for (const std::string& setting : settings) names.push_back(setting.substr(0, setting.find('=')));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!HasPrefix(*entry, names)) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool ExitsWithin(pid_t pid, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

}  // namespace

PipeWireServer::~PipeWireServer() { Stop(); }

std::string PipeWireServer::MissingPackages() {
  std::string missing;
  for (const Program& program : kPrograms) {
    if (access(program.path, X_OK) != 0)
      missing += std::string(missing.empty() ? "" : " ") + program.package;
  }
  return missing;
}

bool PipeWireServer::Start() {
  char pattern[] = "/tmp/virelo-pipewire-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return Fail("cannot make a folder in /tmp");
  folder_ = pattern;
  const fs::path run = folder_ / "run";
  const fs::path conf = folder_ / "config/pipewire/pipewire.conf.d";
  std::error_code error;
  fs::create_directories(run, error);
  fs::create_directories(conf, error);
  fs::permissions(run, fs::perms::owner_all, error);
  std::ofstream(conf / "virelo-null-sink.conf") << kNullSink;

  const std::string bus = "unix:path=" + (run / "bus").string();
  pulseServer_ = "unix:" + (run / "pulse/native").string();
  environment_ = EnvironmentWith({"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                  "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                  "XDG_STATE_HOME=" + (folder_ / "state").string(),
                                  "DBUS_SESSION_BUS_ADDRESS=" + bus});
  // WirePlumber will not run without a session bus; the servers come up in the order a
  // user's session starts them.
  if (!Spawn(kPrograms[0].path, {"--session", "--nofork", "--nopidfile", "--address=" + bus}) ||
      !WaitFor(run / "bus") || !Spawn(kPrograms[1].path, {}) || !WaitFor(run / "pipewire-0") ||
      !Spawn(kPrograms[2].path, {}) || !Spawn(kPrograms[3].path, {}) ||
      !WaitFor(run / "pulse/native"))
    return false;

  // This process's clients go to these servers, and never to a JACK server of jackd's.
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("PIPEWIRE_RUNTIME_DIR", run.c_str(), 1);
  setenv("PULSE_SERVER", pulseServer_.c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("JACK_DEFAULT_SERVER");
  return true;
}

bool PipeWireServer::Spawn(const std::string& program, std::vector<std::string> arguments) {
  const std::string name = fs::path(program).filename();
  const std::string log = (folder_ / (name + ".log")).string();
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment_);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that crashes takes its servers with it
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return Fail("fork failed");
  servers_.push_back({name, pid});
  return true;
}

bool PipeWireServer::WaitFor(const fs::path& socket) {
  const auto deadline = Clock::now() + kStartTimeout;
  while (Clock::now() < deadline) {
    for (Server& server : servers_) {
      int status = 0;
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

bool PipeWireServer::Fail(const std::string& what) {
  failure_ = "PipeWire in " + folder_.string() + ": " + what;
  for (const Server& server : servers_)
    failure_ += "\n" + server.name + " printed:\n" + ReadFile(folder_ / (server.name + ".log"));
  return false;
}

void PipeWireServer::Stop() {
  // The last started first, so no server sees the one it needs go before it.
  for (std::size_t index = servers_.size(); index-- > 0;) {
    const Server& server = servers_[index];
    if (server.pid <= 0) continue;
    kill(server.pid, SIGTERM);
    if (!ExitsWithin(server.pid, kStopTimeout)) {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, nullptr, 0);
    }
  }
  servers_.clear();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

}  // namespace testing_support
