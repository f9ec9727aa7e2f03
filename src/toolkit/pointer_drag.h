#pragma once

#include <QMouseEvent>

namespace toolkit {

// Whether a drag from a key holds the pointer: no other control sees its movements meanwhile.
//
// The drag lasts while the left button is held, and its release can go missing: Qt gives no
// mouse event to a window that a modal box blocks, and a box raised during a drag takes the
// rest of that press with it. So the keys and the strip show it each mouse event, and one
// that finds the left button up, or pressed anew, ends the drag.
class PointerDrag {
 public:
  void Start() { inProgress_ = true; }
  [[nodiscard]] bool InProgress() const { return inProgress_; }
  void SeeMouseEvent(const QMouseEvent& event);

 private:
  bool inProgress_ = false;
};

}  // namespace toolkit
