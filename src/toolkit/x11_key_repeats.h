#pragma once

#include <QAbstractNativeEventFilter>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace toolkit {

// On X11, the held A and S keys repeat without Qt handling every repeat.
//
// X sends a held key's auto-repeat as a release and a press, 25 of each a second, and Qt
// makes a key event of each: with a note held from the keyboard, that cost the window's
// thread and Qt's event thread more than twice what a bare X program spends on the same key.
// The key state counts a key as down from its first press to its release, so the repeats of
// A and S change nothing. Asked for detectable auto-repeat, X sends a repeat as a press
// alone, which this filter tells from a new press by its key being down already, and drops
// before Qt handles it. Every other key's repeats still reach Qt (a held arrow key steps a
// scroll bar), as presses that Qt no longer reports as repeats; no widget here tells them
// apart.
class X11KeyRepeats : public QAbstractNativeEventFilter {
 public:
  // A filter that drops the repeats of these X key codes, installed by no one.
  explicit X11KeyRepeats(const std::vector<uint8_t>& keyCodes);
  // Where the application runs on X11 and X has detectable auto-repeat: asks for it and
  // installs a filter for the keys that type A and S. Elsewhere (Wayland, offscreen): none.
  static std::unique_ptr<X11KeyRepeats> Install();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::bitset<256> filtered_;  // the key codes whose repeats are dropped
  std::bitset<256> down_;      // pressed, and not released since the window last had focus
};

}  // namespace toolkit
