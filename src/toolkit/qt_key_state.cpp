#include "toolkit/qt_key_state.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace toolkit {

namespace {
constexpr int16_t kDownBit = static_cast<int16_t>(0x8000);
constexpr int16_t kPressedSinceQueryBit = 0x0001;
// The left button's state byte, sign-extended as the platform answers it.
constexpr int16_t kButtonDown = -128;
}  // namespace

QtKeyState::QtKeyState() { QGuiApplication::instance()->installEventFilter(this); }

QtKeyState::~QtKeyState() {
  if (QGuiApplication::instance() != nullptr) {
    QGuiApplication::instance()->removeEventFilter(this);
  }
}

QtKeyState::Key* QtKeyState::Find(int qtKey) {
  if (qtKey == Qt::Key_A) return &keys_[0];
  if (qtKey == Qt::Key_S) return &keys_[1];
  return nullptr;
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    Key* key = Find(keyEvent->key());
    if (key != nullptr && !keyEvent->isAutoRepeat()) {
      key->down = type == QEvent::KeyPress;
      key->pressedSinceQuery |= key->down;
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    for (Key& key : keys_) key.down = false;
  }
  return QObject::eventFilter(watched, event);
}

int16_t QtKeyState::GetAsyncKeyState(int virtualKey) {
  Key* key = virtualKey == kVirtualKeyA   ? &keys_[0]
             : virtualKey == kVirtualKeyS ? &keys_[1]
                                          : nullptr;
  if (key == nullptr) return 0;
  const int16_t answer = static_cast<int16_t>((key->down ? kDownBit : 0) |
                                              (key->pressedSinceQuery ? kPressedSinceQueryBit : 0));
  key->pressedSinceQuery = false;
  return answer;
}

int16_t QtKeyState::GetKeyState(int virtualKey) {
  if (virtualKey != kVirtualKeyLeftButton) return 0;
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? kButtonDown : 0;
}

}  // namespace toolkit
