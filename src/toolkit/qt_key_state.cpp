/*
 * Tracks A and S by filtering the events of the whole application, and answers polls from the
 * flags kept for each key. The event filter sets the flags and GetAsyncKeyState reads them; the
 * left button is asked of Qt directly.
 */
#include "toolkit/qt_key_state.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace toolkit {

namespace {
// As a signed 16-bit value this is -32768, so a key down and newly pressed answers -32767.
constexpr int16_t kDownBit = static_cast<int16_t>(0x8000);
constexpr int16_t kPressedSinceQueryBit = 0x0001;
// The left button's state byte, sign-extended as the platform answers it.
constexpr int16_t kButtonDown = -128;
}  // namespace

QtKeyState::QtKeyState() : repeats_(X11KeyRepeats::Install()) {
  QGuiApplication::instance()->installEventFilter(this);
}

QtKeyState::~QtKeyState() {
  if (QGuiApplication::instance() != nullptr) {
    QGuiApplication::instance()->removeEventFilter(this);
  }
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    for (Key& key : keys_) {
      if (key.qtKey != keyEvent->key() || keyEvent->isAutoRepeat()) continue;
      key.down = type == QEvent::KeyPress;
      key.pressedSinceQuery |= key.down;
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    // pressedSinceQuery stays set, so a press made just before deactivation is still reported
    // once.
    for (Key& key : keys_) key.down = false;
  }
  return QObject::eventFilter(watched, event);
}

int16_t QtKeyState::GetAsyncKeyState(int virtualKey) {
  for (Key& key : keys_) {
    if (key.virtualKey != virtualKey) continue;
    const auto answer = static_cast<int16_t>((key.down ? kDownBit : 0) |
                                             (key.pressedSinceQuery ? kPressedSinceQueryBit : 0));
    // Reading uses up the press: a tap made between two polls answers 1, then 0.
    key.pressedSinceQuery = false;
    return answer;
  }
  return 0;
}

int16_t QtKeyState::GetKeyState(int virtualKey) {
  if (virtualKey != kVirtualKeyLeftButton) return 0;
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? kButtonDown : 0;
}

}  // namespace toolkit
