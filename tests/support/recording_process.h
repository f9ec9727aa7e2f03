#pragma once

#include <optional>

#include "toolkit/process.h"

namespace testing_support {

// Records how the program would have ended.
class RecordingProcess : public toolkit::Process {
 public:
  void End(int status) override { endStatus = status; }
  std::optional<int> endStatus;
};

}  // namespace testing_support
