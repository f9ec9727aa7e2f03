/*
 * Starts a server as a child process with its output in a log file, and stops it again. The caller
 * keeps the pid from StartServer and hands it to StopServer, which asks with SIGTERM, forces with
 * SIGKILL after five seconds and reaps the child.
 */
#include "server_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The pointers borrow the strings, which must stay alive and unchanged; execve needs the closing
// null.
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

pid_t StartServer(std::vector<std::string> arguments, const std::filesystem::path& log,
                  std::vector<std::string> environment) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  // No environment given means the parent's own.
  char** env = environment.empty() ? environ : envp.data();
  const std::string logPath = log.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only calls that are safe after fork in a threaded process.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  // Status 126 tells a failed redirection from a failed execve, 127.
  if (out < 0 || in < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  execve(argv[0], argv.data(), env);
  _exit(127);
}

void StopServer(pid_t pid) {
  // A failed fork gives -1, and kill would take -1 or 0 for whole groups of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!ExitsWithin(pid, kStopTimeout)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace testing_support
