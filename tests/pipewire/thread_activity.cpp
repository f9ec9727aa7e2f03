#include "thread_activity.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

std::set<int> ThreadIds() {
  std::set<int> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.insert(std::stoi(entry.path().filename().string()));
  return ids;
}

uint64_t ContextSwitches(const std::set<int>& threads) {
  uint64_t switches = 0;
  for (const int id : threads) {
    std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
    std::string name;
    uint64_t count = 0;
    while (status >> name) {
      if (name == "voluntary_ctxt_switches:" || name == "nonvoluntary_ctxt_switches:") {
        status >> count;
        switches += count;
      }
    }
  }
  return switches;
}

}  // namespace testing_support
