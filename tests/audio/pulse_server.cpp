/*
 * Runs a private pulseaudio child process for tests and points this process's clients at it. Start
 * makes a folder once, launches the server with an environment rooted there, and polls the socket
 * until a connect succeeds. The process id is shared state: it is -1 while no child is known, and
 * Kill, Pause and Continue send nothing then. Failures end in one message that carries the
 * server's log.
 */
#include "pulse_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/server_process.h"

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr const char* kProgram = "/usr/bin/pulseaudio";

// This process's environment without what would lead the server to a display, a session
// bus or another user's files.
std::vector<std::string> ServerEnvironment(const fs::path& folder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    // HOME and XDG_RUNTIME_DIR are dropped here because they are appended below, so each occurs
    // once. The bare PULSE_ prefix also drops the PULSE_SERVER that an earlier Start set.
    if (!setting.starts_with("DISPLAY=") && !setting.starts_with("HOME=") &&
        !setting.starts_with("XDG_RUNTIME_DIR=") && !setting.starts_with("PULSE_") &&
        !setting.starts_with("DBUS_SESSION_BUS_ADDRESS="))
      environment.emplace_back(setting);
  }
  environment.push_back("HOME=" + folder.string());
  environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
  return environment;
}

// Whether the server listens on its socket yet: the file is there from before it does.
bool Listens(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The struct is zeroed and one byte is held back, so the path stays terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listens =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return listens;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PulseServer::~PulseServer() {
  // A stopped process acts on no signal but SIGKILL and SIGCONT, so it must run again before it is
  // asked to end.
  if (paused_) Continue();
  StopServer(pid_);
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string PulseServer::NotInstalled() {
  if (access(kProgram, X_OK) == 0) return "";
  return "PulseAudio is not installed here (pulseaudio); scripts/install-deps.sh test installs it.";
}

bool PulseServer::Start() {
  // A start after Kill reuses the folder, so the address stays the same and clients that kept it
  // can reconnect.
  if (folder_.empty()) {
    char pattern[] = "/tmp/virelo-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return Fail("cannot make a folder in /tmp");
    folder_ = pattern;
    std::error_code error;
    fs::create_directories(folder_ / "run", error);
    fs::permissions(folder_ / "run", fs::perms::owner_all, error);
    // The sink keeps its rate: PulseAudio would otherwise move an idle sink to 48 kHz, its
    // alternate rate, for the first stream at 48 kHz, such as the test's recording.
    fs::create_directories(folder_ / ".config/pulse", error);
    std::ofstream(folder_ / ".config/pulse/daemon.conf")
        << "default-sample-rate = " << kSinkRate << "\nalternate-sample-rate = " << kSinkRate
        << "\n";
  }
  const fs::path socket = folder_ / "native";
  address_ = "unix:" + socket.string();
  // The sink before the protocol: once the socket is there, so is the sink.
  pid_ = StartServer({kProgram, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--log-target=stderr", "-L", "module-null-sink sink_name=virelo-null", "-L",
                      "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()},
                     folder_ / "pulseaudio.log", ServerEnvironment(folder_));
  if (pid_ < 0) return Fail("fork failed");
  const auto deadline = Clock::now() + kStartTimeout;
  while (!Listens(socket)) {
    int status = 0;
    // WNOHANG gives 0 while the server runs and its id once it has exited. That call also reaps
    // it, so the id is cleared: the system may give it to another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return Fail("pulseaudio exited with code " + std::to_string(WEXITSTATUS(status)));
    }
    // The id is kept here, so the destructor still stops a server that was too slow.
    if (Clock::now() >= deadline) return Fail(socket.string() + " did not appear within 10 s");
    std::this_thread::sleep_for(kPollInterval);
  }
  // Set only once the server accepts connections; a failed start leaves the variable as it was.
  setenv("PULSE_SERVER", address_.c_str(), 1);
  return true;
}

// SIGKILL ends a paused server too, so the pause is forgotten with it.
void PulseServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  paused_ = false;
  std::error_code ignored;
  fs::remove(folder_ / "native", ignored);
}

void PulseServer::Pause() {
  if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return;
  paused_ = true;
  // Without WUNTRACED this would wait for the server's exit, not its stop.
  waitpid(pid_, nullptr, WUNTRACED);  // until it has stopped
}

void PulseServer::Continue() {
  if (pid_ > 0) kill(pid_, SIGCONT);
  paused_ = false;
}

// Returns false so that Start can fail in one statement; a log that cannot be opened adds no text.
bool PulseServer::Fail(const std::string& what) {
  failure_ = "PulseAudio in " + folder_.string() + ": " + what + "\npulseaudio printed:\n" +
             ReadFile(folder_ / "pulseaudio.log");
  return false;
}

}  // namespace testing_support
