#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/message_box.h"

namespace testing_support {

// Records the prompt of every box instead of showing it; the user closes each at once.
class RecordingMessageBox : public toolkit::MessageBox {
 public:
  void Show(std::string_view prompt) override { prompts.emplace_back(prompt); }
  std::vector<std::string> prompts;
};

}  // namespace testing_support
