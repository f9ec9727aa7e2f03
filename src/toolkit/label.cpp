/*
 * Turns mouse movement over a label into MouseMove calls in twips, raised through the dispatcher.
 * Press and move events are shown to the shared drag object after QLabel has handled them, so a
 * drag whose release was lost is ended before the movement is judged.
 */
#include "toolkit/label.h"

#include <QMouseEvent>

#include "toolkit/twips.h"

namespace toolkit {

namespace {

// The button values add up: left and right held together give 1 + 2 = 3.
int16_t ButtonBits(Qt::MouseButtons buttons) {
  return static_cast<int16_t>((buttons & Qt::LeftButton ? 1 : 0) |
                              (buttons & Qt::RightButton ? 2 : 0) |
                              (buttons & Qt::MiddleButton ? 4 : 0));
}

int16_t ShiftBits(Qt::KeyboardModifiers modifiers) {
  return static_cast<int16_t>((modifiers & Qt::ShiftModifier ? 1 : 0) |
                              (modifiers & Qt::ControlModifier ? 2 : 0) |
                              (modifiers & Qt::AltModifier ? 4 : 0));
}

}  // namespace

Label::Label(Dispatcher& dispatcher, PointerDrag& drag, QWidget* parent)
    : QLabel(parent), dispatcher_(dispatcher), drag_(drag) {
  setMouseTracking(true);
}

void Label::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  drag_.SeeMouseEvent(*event);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  drag_.SeeMouseEvent(*event);
  const QPointF at = event->position();
  // Qt keeps sending moves to the label where a button was pressed, even outside it, hence the
  // bounds test.
  if (!MouseMove || drag_.InProgress() || !rect().contains(at.toPoint())) return;
  const int16_t button = ButtonBits(event->buttons());
  const int16_t shift = ShiftBits(event->modifiers());
  dispatcher_.Raise([&] { MouseMove(button, shift, ToTwips(at.x()), ToTwips(at.y())); });
}

}  // namespace toolkit
