/*
 * Passes a chosen menu action to Click through the dispatcher; Click is tested only then, so it
 * may be assigned late.
 */
#include "toolkit/menu_item.h"

namespace toolkit {

MenuItem::MenuItem(Dispatcher& dispatcher, const QString& caption, QObject* parent)
    : QAction(caption, parent), dispatcher_(dispatcher) {
  connect(this, &QAction::triggered, this, [this] {
    dispatcher_.Raise([this] {
      if (Click) Click();
    });
  });
}

}  // namespace toolkit
