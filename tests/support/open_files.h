#pragma once

#include <filesystem>
#include <system_error>

namespace testing_support {

// Whether a descriptor of this process still refers to `file`. On Linux a file can be
// removed while it is open, so removing it proves nothing; the process's descriptors tell.
inline bool OpenInThisProcess(const std::filesystem::path& file) {
  const std::filesystem::path target = std::filesystem::weakly_canonical(file);
  for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;  // the descriptor that lists the folder is gone by now
    if (std::filesystem::read_symlink(descriptor.path(), error) == target) return true;
  }
  return false;
}

}  // namespace testing_support
