#pragma once

#include <QPushButton>
#include <functional>

#include "toolkit/dispatcher.h"

namespace toolkit {

// A push button that raises Click; never the window's default or cancel button.
class CommandButton : public QPushButton {
 public:
  CommandButton(Dispatcher& dispatcher, QWidget* parent);

  std::function<void()> Click;

 private:
  Dispatcher& dispatcher_;
};

}  // namespace toolkit
