/*
 * Finds another program's windows and acts on them over one X connection. Map, unmap and destroy
 * events of the root's children share one queue, which NextWindow and Unmapped both read through
 * NextEvent; an event that one passes over is gone for the other. Input goes through XTest and the
 * close command as a message, each followed by XSync: the server has then handled it, but the
 * program may not have reacted yet.
 */
#include "x_driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace exit_probe {
namespace {

// How often the probe looks whether the program has ended while no X event comes.
constexpr int kPollMs = 50;

// Reads one 32-bit item of whatever type, so it serves for a process id and an atom alike. Xlib
// hands format-32 data over as longs, even where a long has 64 bits, hence the cast.
std::optional<long> CardinalProperty(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<long> value;
  if (items == 1 && format == 32) value = *reinterpret_cast<long*>(data);
  XFree(data);
  return value;
}

// The program's windows come and go while the probe looks at them: a window that has gone
// since its map event (BadWindow) or that is no longer viewable when it is given the focus
// (BadMatch) is what the probe expects; Xlib's own handler would end the probe on either.
// Any other error ends it as that handler does, with the probe's own status for a failure.
int IgnoreGoneWindows(Display* display, XErrorEvent* error) {
  // Returning lets the failed call report to its caller: CardinalProperty then gives nothing.
  if (error->error_code == BadWindow || error->error_code == BadMatch) return 0;
  std::array<char, 256> text{};
  XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
  static_cast<void>(std::fprintf(stderr, "exit_probe: X error %s\n", text.data()));
  std::exit(2);
}

bool ProcessEnded(pid_t pid) {
  siginfo_t info{};
  // With WNOHANG, waitid also returns 0 while the child still runs and leaves si_pid at 0, so the
  // pid comparison tells the two apart.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

XDriver::XDriver() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot reach the X display");
  XSetErrorHandler(&IgnoreGoneWindows);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
    throw std::runtime_error("the X server has no XTest");
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

XDriver::~XDriver() { XCloseDisplay(display_); }

// False means that the deadline has passed or that one poll brought nothing, so callers check the
// time themselves. Events already queued are handed out even after the deadline.
bool XDriver::NextEvent(XEvent& event, double deadline) {
  while (XPending(display_) == 0) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    // The extra millisecond keeps the timeout above 0, which would spin: 0.0004 s left waits 1 ms,
    // 0.0123 s waits 13 ms and 0.2 s waits 50 ms.
    poll(&fd, 1, std::min(kPollMs, static_cast<int>(left * 1000) + 1));
    if (fd.revents == 0) return false;  // a quiet spell: let the caller look at the process
  }
  XNextEvent(display_, &event);
  return true;
}

std::optional<XDriver::Kind> XDriver::KindOf(Window window, pid_t pid) {
  // An empty optional also differs from pid, so a window without the property is skipped.
  if (CardinalProperty(display_, window, "_NET_WM_PID") != pid) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.override_redirect)
    return Kind::Popup;
  const std::optional<long> type = CardinalProperty(display_, window, "_NET_WM_WINDOW_TYPE");
  if (type == static_cast<long>(XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False)))
    return Kind::Box;
  return Kind::Main;
}

std::optional<XDriver::Mapped> XDriver::NextWindow(pid_t pid, double seconds) {
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    XEvent event{};
    if (!NextEvent(event, deadline)) {
      // Looked at only in a quiet spell, so windows whose map events are already queued are
      // considered before the process's end.
      if (ProcessEnded(pid)) return std::nullopt;
      continue;
    }
    if (event.type != MapNotify) continue;
    const Window window = event.xmap.window;
    if (const std::optional<Kind> kind = KindOf(window, pid)) return Mapped{window, *kind};
  }
  return std::nullopt;
}

bool XDriver::Unmapped(Window window, double seconds) {
  const double deadline = Now() + seconds;
  XEvent event{};
  // After a quiet spell the clock decides whether to go on; the blank event matches neither test.
  while (NextEvent(event, deadline) || Now() < deadline) {
    if ((event.type == UnmapNotify && event.xunmap.window == window) ||
        (event.type == DestroyNotify && event.xdestroywindow.window == window))
      return true;
    event = {};
  }
  return false;
}

void XDriver::Click(Window window, int x, int y) {
  int rootX = 0;
  int rootY = 0;
  Window child = None;
  // XTest moves the pointer in root coordinates, and the button events go to whatever window lies
  // under it there.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

void XDriver::PressReturn(Window window) {
  Key(window, XK_Return, true);
  Key(window, XK_Return, false);
}

void XDriver::HoldKey(Window window, KeySym key, double seconds) {
  Key(window, key, true);
  // Key has synced by now, so the server has the press before the holding time starts.
  usleep(static_cast<useconds_t>(seconds * 1e6));
  Key(window, key, false);
}

void XDriver::Key(Window window, KeySym key, bool down) {
  // A fake key event goes to the window with the focus, so the focus must be set first.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XDriver::Close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

int XDriver::Height(Window window) {
  // Zeroed so that a window already gone gives height 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  return attributes.height;
}

}  // namespace exit_probe
