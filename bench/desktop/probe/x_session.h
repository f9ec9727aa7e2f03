#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// The probes' connection to the private X server: launching a program and seeing its window
// map and paint, and pressing the mouse and keys through XTest.
class XSession {
 public:
  XSession();  // from DISPLAY; throws when XTest or DAMAGE is missing
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  struct Launch {
    pid_t pid = 0;
    Window window = 0;
    double startMs = 0;   // just before the program was forked
    double mappedMs = 0;  // its first top-level window was mapped
  };
  // Runs argv[0] with its arguments and waits for the program's top-level window whose
  // title holds `title`: its main window, not a splash screen shown before it.
  Launch Start(char** argv, const std::string& title, double timeoutMs);
  // When the window's content first took the look it then kept for `quietMs`.
  double WaitPainted(Window window, double quietMs, double timeoutMs);
  void SaveImage(Window window, const std::string& path);

  // Moves the pointer to a point given in the window's own pixels.
  void MoveTo(Window window, int x, int y);
  // Presses (or releases) the left button; returns when the X server got the event.
  double Press();
  void Release();
  // Presses or releases the computer key of an X keysym name ("a").
  void Key(const char* keysym, bool down);

 private:
  uint64_t ImageHash(Window window);
  bool NextEvent(XEvent& event, double deadlineMs);

  Display* display_;
  int damageEvent_ = 0;
};
