#pragma once

#include <QScrollBar>
#include <functional>

#include "toolkit/dispatcher.h"

namespace toolkit {

// A horizontal scroll bar. Change is raised when its value changes: by an arrow click, a
// click on the track, the release of a dragged thumb, or inside a write from code. Never
// while the thumb is being dragged.
class HScrollBar : public QScrollBar {
 public:
  HScrollBar(Dispatcher& dispatcher, QWidget* parent);

  [[nodiscard]] int16_t Value() const { return static_cast<int16_t>(value()); }
  void SetValue(int16_t value);

  std::function<void()> Change;

 private:
  void RaiseChange();

  Dispatcher& dispatcher_;
};

}  // namespace toolkit
