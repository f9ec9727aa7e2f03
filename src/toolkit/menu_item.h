#pragma once

#include <QAction>
#include <functional>

#include "toolkit/dispatcher.h"

namespace toolkit {

// A menu item without shortcut or access key, raising Click when chosen.
class MenuItem : public QAction {
 public:
  MenuItem(Dispatcher& dispatcher, const QString& caption, QObject* parent);

  std::function<void()> Click;

 private:
  Dispatcher& dispatcher_;
};

}  // namespace toolkit
