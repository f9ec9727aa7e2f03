#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>

namespace exit_probe {

// A program's top-level windows on the X server, and the user's hand on them: clicks through
// XTest, keys pressed and held, and the window's close command as a window manager sends it.
class XDriver {
 public:
  enum class Kind { Main, Box, Popup };
  struct Mapped {
    Window window;
    Kind kind;
  };

  XDriver();  // from DISPLAY; throws when it cannot be reached or has no XTest
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  // The next top-level window of process `pid` to map, within `seconds`; nothing once the
  // time is up or the process has ended (it is then not reaped).
  std::optional<Mapped> NextWindow(pid_t pid, double seconds);
  // Waits for `window` to unmap or go, within `seconds`.
  bool Unmapped(Window window, double seconds);

  // Clicks the left button at a point given in the window's own pixels.
  void Click(Window window, int x, int y);
  void PressReturn(Window window);
  // Holds a key down on the window for `seconds`, long enough for X to repeat it or not.
  void HoldKey(Window window, KeySym key, double seconds);
  void Close(Window window);
  [[nodiscard]] int Height(Window window);

 private:
  bool NextEvent(XEvent& event, double deadline);
  void Key(Window window, KeySym key, bool down);
  std::optional<Kind> KindOf(Window window, pid_t pid);

  Display* display_;
};

double Now();  // seconds of a steady clock

}  // namespace exit_probe
