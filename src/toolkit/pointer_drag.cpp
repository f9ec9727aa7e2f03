/*
 * Clears the drag flag; since a left press also clears it, Start must follow SeeMouseEvent.
 */
#include "toolkit/pointer_drag.h"

namespace toolkit {

void PointerDrag::SeeMouseEvent(const QMouseEvent& event) {
  const bool pressedAnew =
      event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton;
  if (pressedAnew || !event.buttons().testFlag(Qt::LeftButton)) inProgress_ = false;
}

}  // namespace toolkit
