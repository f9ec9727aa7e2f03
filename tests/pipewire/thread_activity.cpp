/*
 * Reads the kernel's figures for this process's threads under /proc/self/task, where each thread
 * has a folder named by its id; the two public counts differ only in the status fields they have
 * added up.
 */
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

namespace {

// The named counts of /proc's status of each thread, added up.
uint64_t Counted(const std::set<int>& threads, const std::set<std::string>& fields) {
  uint64_t total = 0;
  for (const int id : threads) {
    // For a thread that has ended the open fails, the loop does not run, and it adds 0.
    std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
    std::string name;
    uint64_t count = 0;
    // Goes word by word, so a field is named with its colon and the next word is its count.
    while (status >> name) {
      if (fields.contains(name)) {
        status >> count;
        total += count;
      }
    }
  }
  return total;
}

}  // namespace

uint64_t ContextSwitches(const std::set<int>& threads) {
  return Counted(threads, {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"});
}

uint64_t Wakes(const std::set<int>& threads) {
  return Counted(threads, {"voluntary_ctxt_switches:"});
}

}  // namespace testing_support
