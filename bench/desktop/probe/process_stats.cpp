#include "process_stats.h"

#include <filesystem>
#include <fstream>
#include <string>

long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

ThreadTimes::ThreadTimes(const std::vector<pid_t>& processes) {
  for (const pid_t process : processes) {
    std::error_code gone;  // a process that has ended has no threads left to count
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", gone)) {
      // The first field of schedstat is the time the thread has spent on a CPU.
      std::ifstream schedstat(task.path() / "schedstat");
      long long ns = 0;
      if (schedstat >> ns) ns_[std::stoi(task.path().filename().string())] = ns;
    }
  }
}

double ThreadTimes::MsSince(const ThreadTimes& before) const {
  long long ns = 0;
  for (const auto& [thread, now] : ns_) {
    const auto then = before.ns_.find(thread);
    ns += now - (then == before.ns_.end() ? 0 : then->second);
  }
  return static_cast<double>(ns) / 1e6;
}

int ThreadTimes::Gone(const ThreadTimes& before) const {
  int gone = 0;
  for (const auto& entry : before.ns_) gone += ns_.count(entry.first) == 0 ? 1 : 0;
  return gone;
}
