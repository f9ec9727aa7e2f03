#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/message_box.h"
#include "toolkit/qt_message_box.h"

namespace testing_support {

// The program's real modal box, answered as a user answers it: once the box is up, inside
// its own event loop, `whileOpen` runs (what the user does meanwhile), then a press of Return
// on the box closes it. Records the prompt of every box.
class AnsweredMessageBox : public toolkit::MessageBox {
 public:
  void Show(std::string_view prompt) override;

  std::function<void()> whileOpen;
  std::vector<std::string> prompts;

 private:
  toolkit::QtMessageBox box_;
};

}  // namespace testing_support
