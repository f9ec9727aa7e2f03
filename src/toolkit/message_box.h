#pragma once

#include <string_view>

namespace toolkit {

// A modal message box with the application title "Virelo", one OK button and no icon.
// Show returns when the user has closed it.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void Show(std::string_view prompt) = 0;
};

}  // namespace toolkit
