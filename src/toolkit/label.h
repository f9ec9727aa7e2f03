#pragma once

#include <QLabel>
#include <functional>

#include "toolkit/dispatcher.h"
#include "toolkit/pointer_drag.h"

namespace toolkit {

// A label. MouseMove is raised at each pointer movement over it (X and Y in twips), but
// not while a drag from a key is in progress: the dragged key holds the pointer then.
class Label : public QLabel {
 public:
  Label(Dispatcher& dispatcher, PointerDrag& drag, QWidget* parent);

  std::function<void(int16_t button, int16_t shift, float x, float y)> MouseMove;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  Dispatcher& dispatcher_;
  PointerDrag& drag_;
};

}  // namespace toolkit
