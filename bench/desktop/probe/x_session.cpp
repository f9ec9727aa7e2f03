/*
 * Drives another program over one X connection: starts it, finds its window among the map events,
 * watches the pixels settle, and sends fake mouse and key input. Start supplies the window that
 * the other calls take. Start and WaitPainted both draw on the same event queue through NextEvent
 * and discard the events they don't look for, so they must not overlap. Input calls end in XSync,
 * so the server has handled the request when they return.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "clock.h"

namespace {

// A window that goes away while it is looked at is the program's business, not an error of
// the probe's.
int IgnoreErrors(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Gives 0 when the window carries no PID, which matches no launched child.
pid_t WindowPid(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return 0;
  }
  // Xlib hands back 32-bit properties as an array of longs, even where a long has 64 bits.
  const auto pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  XFree(data);
  return count == 1 ? pid : 0;
}

std::string WindowTitle(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so up to 4096 bytes of title are read.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  // Falls back to the older WM_NAME for a window without the UTF-8 title.
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
  std::string title(name);
  XFree(name);
  return title;
}

}  // namespace

XSession::XSession() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("no X display");
  // The handler holds for the whole process, so failed requests show only in what the calls
  // return.
  XSetErrorHandler(IgnoreErrors);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    throw std::runtime_error("the X server has no XTest");
  }
  if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
    throw std::runtime_error("the X server has no DAMAGE");
  }
}

XSession::~XSession() { XCloseDisplay(display_); }

bool XSession::NextEvent(XEvent& event, double deadlineMs) {
  // XPending comes before poll because Xlib may already have read events off the socket, where
  // poll would no longer see them. It also flushes requests still buffered.
  while (XPending(display_) == 0) {
    const double left = deadlineMs - NowMs();
    if (left <= 0) return false;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    // Rounded up: with 0.4 ms left the cast gives 0, and the loop would spin instead of sleeping 1
    // ms.
    poll(&connection, 1, static_cast<int>(left) + 1);
  }
  XNextEvent(display_, &event);
  return true;
}

XSession::Launch XSession::Start(char** argv, const std::string& title, double timeoutMs) {
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The server must have the event selection before the fork, or a quick program could map its
  // window unseen.
  XSync(display_, False);
  Launch launch;
  launch.startMs = NowMs();
  launch.pid = fork();
  if (launch.pid == 0) {
    execvp(argv[0], argv);
    std::perror(argv[0]);
    // Skips the exit handlers and stream buffers the child inherited from the parent.
    _exit(127);
  }
  const double deadline = launch.startMs + timeoutMs;
  XEvent event;
  while (NextEvent(event, deadline)) {
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    // The window must name the forked process itself; one opened by a child of that process is
    // passed over.
    if (WindowPid(display_, event.xmap.window) != launch.pid) continue;
    if (WindowTitle(display_, event.xmap.window).find(title) == std::string::npos) continue;
    launch.mappedMs = NowMs();
    launch.window = event.xmap.window;
    break;
  }
  XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
  if (launch.window == 0) throw std::runtime_error(std::string(argv[0]) + ": no window showed");
  return launch;
}

uint64_t XSession::ImageHash(Window window) {
  // Zeroed because the query leaves it unfilled if the window has gone; the image is then null and
  // the hash 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  XImage* image =
      XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  const auto bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
  for (size_t i = 0; i < bytes; ++i) {
    hash = (hash ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ULL;
  }
  XDestroyImage(image);
  return hash;
}

// Returns the time of the last change in pixels, also when the timeout ends the wait. With quietMs
// 500, a change at 1000 and a repaint of identical pixels at 1300, the wait runs to 1800 and
// returns 1000.
double XSession::WaitPainted(Window window, double quietMs, double timeoutMs) {
  // Created before the first hash, so that painting after that look raises an event.
  const Damage damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
  const double deadline = NowMs() + timeoutMs;
  uint64_t look = ImageHash(window);
  double since = NowMs();
  XEvent event;
  while (NowMs() < deadline) {
    if (!NextEvent(event, std::min(deadline, NowMs() + quietMs))) {
      if (NowMs() - since >= quietMs) break;
      continue;
    }
    if (event.type != damageEvent_ + XDamageNotify) continue;
    // The server reports again only once the damage has been emptied. Emptying it before the hash
    // means that painting during the hash brings another event.
    XDamageSubtract(display_, damage, None, None);
    // Taken before the image is fetched, so the cost of hashing is not counted as painting time.
    const double at = NowMs();
    const uint64_t now = ImageHash(window);
    if (now != look) {
      look = now;
      since = at;
    }
  }
  XDamageDestroy(display_, damage);
  return since;
}

void XSession::SaveImage(Window window, const std::string& path) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  XImage* image =
      XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return;
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << image->width << ' ' << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8040 is written
      // as FF, 80, 40. The casts drop the higher bits.
      file.put(static_cast<char>(pixel >> 16)).put(static_cast<char>(pixel >> 8));
      file.put(static_cast<char>(pixel));
    }
  }
  XDestroyImage(image);
}

void XSession::MoveTo(Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  // XTest moves the pointer in screen coordinates, so the window's position is added first.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XSync(display_, False);
}

double XSession::Press() {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  // The event is in the server once the round trip returns; the time is taken between the
  // two, so it is off by at most half a local round trip.
  const double before = NowMs();
  XSync(display_, False);
  // The midpoint of the round trip: 100.0 before and 100.4 after give 100.2.
  return (before + NowMs()) / 2;
}

void XSession::Release() {
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void XSession::Key(const char* keysym, bool down) {
  // A keycode names a physical key without its modifiers, so Shift needs a call of its own. A key
  // pressed here stays down until a call with down false.
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
}
