#include "toolkit/h_scroll_bar.h"

#include <QSignalBlocker>

namespace toolkit {

HScrollBar::HScrollBar(Dispatcher& dispatcher, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent), dispatcher_(dispatcher) {
  // Without tracking, a dragged thumb reports its value once, when it is released.
  setTracking(false);
  connect(this, &QScrollBar::valueChanged, this, [this] { RaiseChange(); });
}

void HScrollBar::SetValue(int16_t value) {
  const int before = this->value();
  {
    const QSignalBlocker quiet(this);
    setValue(value);
  }
  if (this->value() != before) RaiseChange();
}

void HScrollBar::RaiseChange() {
  dispatcher_.Raise([this] {
    if (Change) Change();
  });
}

}  // namespace toolkit
