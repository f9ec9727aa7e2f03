#include "jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/server_process.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLockTimeout = std::chrono::seconds(240);
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr const char* kJackd = "/usr/bin/jackd";
constexpr const char* kJackFolder = "/dev/shm";  // libjack's sockets and semaphores

// One name for every test server of a user, as they run one at a time. libjack keeps a slot
// for each server in a registry of eight, and a slot of a server that was killed is taken
// back only by the next server of its name: with a new name each time, eight killed
// servers would leave no slot for any other.
std::string ServerName() { return "virelo-test-" + std::to_string(getuid()); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> JackdArguments(const std::string& name, const JackServerOptions& options) {
  // Synchronous: each cycle waits for every client, so a loaded machine, or a client slowed
  // down by ThreadSanitizer, makes the cycles late instead of dropping what a client that
  // ran late put on its ports.
  return {kJackd,
          options.realtime ? "--realtime" : "--no-realtime",
          "--sync",
          "-n",
          name,
          "-d",
          "dummy",
          "-r",
          std::to_string(options.rate),
          "-p",
          std::to_string(options.period)};
}

bool CanConnect(const std::string& server) {
  // libjack prints to stderr for every refused connection; the waiting is not news. Its
  // messages go, as the program's own do, and never stderr as a whole: a stream under test
  // that joins the server as it comes up writes its line just then.
  jack_set_error_function([](const char* /*message*/) {});
  jack_set_info_function([](const char* /*message*/) {});
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      "virelo-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      server.c_str());
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

JackServer::~JackServer() { Stop(); }

bool JackServer::Start() {
  name_ = ServerName();
  log_ = std::filesystem::temp_directory_path() / (name_ + ".log");
  // Everything JACK in this process, RtMidi included, goes to this server and never
  // starts one of its own.
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  // Lets jackd run without asking the session's device reservation service over D-Bus.
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  return Lock() && Spawn() && WaitUntilReady();
}

bool JackServer::Lock() {
  // Beside the resources libjack names by client alone, and not in the temporary folder:
  // runs with temporary folders of their own share those all the same.
  const auto path = std::filesystem::path(kJackFolder) /
                    ("virelo-jack-server-" + std::to_string(getuid()) + ".lock");
  lock_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0) return Fail("cannot open " + path.string());
  const auto deadline = Clock::now() + kLockTimeout;
  while (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (Clock::now() >= deadline) return Fail("another test's server ran for over 240 s");
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

bool JackServer::Spawn() {
  pid_ = StartServer(JackdArguments(name_, options_), log_);
  return pid_ > 0 || Fail("fork failed");
}

bool JackServer::WaitUntilReady() {
  const auto deadline = Clock::now() + kStartTimeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // The server of a test that died a moment ago is not gone yet; it goes at once.
      if (ReadFile(log_).find("already active") != std::string::npos && Spawn()) continue;
      return Fail(std::string(kJackd) + " exited with code " + std::to_string(WEXITSTATUS(status)));
    }
    if (CanConnect(name_)) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return Fail("no client could connect within 10 s");
}

bool JackServer::Fail(const std::string& what) {
  failure_ = "JACK server '" + name_ + "': " + what + "; jackd printed:\n" + ReadFile(log_);
  return false;
}

void JackServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void JackServer::Pause() const {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void JackServer::Resume() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void JackServer::Stop() {
  // A server a test left stopped would hold SIGTERM back until StopServer's SIGKILL.
  Resume();
  StopServer(pid_);
  pid_ = -1;
  std::error_code ignored;
  std::filesystem::remove(log_, ignored);
  if (lock_ >= 0) close(lock_);  // and with it the lock
  lock_ = -1;
}

}  // namespace testing_support
