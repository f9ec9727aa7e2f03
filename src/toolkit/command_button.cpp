/*
 * Routes Qt's clicked signal through the dispatcher to Click, which is looked up at each click and
 * may be empty.
 */
#include "toolkit/command_button.h"

namespace toolkit {

CommandButton::CommandButton(Dispatcher& dispatcher, QWidget* parent)
    : QPushButton(parent), dispatcher_(dispatcher) {
  setAutoDefault(false);
  setDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    dispatcher_.Raise([this] {
      if (Click) Click();
    });
  });
}

}  // namespace toolkit
