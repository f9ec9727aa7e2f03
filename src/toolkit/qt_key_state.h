#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "toolkit/key_state.h"
#include "toolkit/x11_key_repeats.h"

namespace toolkit {

// Key state taken from the key events of this application's own windows: Virelo never
// reads what is typed into other programs. The keys are those that type A and S, whatever
// Shift or Caps Lock; a held key's auto-repeat is not a new press; when the application
// loses activation both count as released, since no release event will come.
class QtKeyState : public QObject, public KeyState {
 public:
  QtKeyState();
  ~QtKeyState() override;
  QtKeyState(const QtKeyState&) = delete;
  QtKeyState& operator=(const QtKeyState&) = delete;

  int16_t GetAsyncKeyState(int virtualKey) override;
  int16_t GetKeyState(int virtualKey) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Key {
    int virtualKey;
    int qtKey;
    bool down = false;
    bool pressedSinceQuery = false;
  };

  std::array<Key, 2> keys_{{{kVirtualKeyA, Qt::Key_A}, {kVirtualKeyS, Qt::Key_S}}};
  std::unique_ptr<X11KeyRepeats> repeats_;  // their repeats, dropped before Qt on X11
};

}  // namespace toolkit
