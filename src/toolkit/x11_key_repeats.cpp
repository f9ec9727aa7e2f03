#include "toolkit/x11_key_repeats.h"

#include <QCoreApplication>
#include <QGuiApplication>

// After Qt's: Xlib's macros (Bool, Status, None) would change what Qt's headers say.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace toolkit {

X11KeyRepeats::X11KeyRepeats(const std::vector<uint8_t>& keyCodes) {
  for (const uint8_t code : keyCodes) {
    if (code != 0) filtered_.set(code);  // 0: no key types it in this layout
  }
}

std::unique_ptr<X11KeyRepeats> X11KeyRepeats::Install() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 == nullptr ? nullptr : x11->display();
  if (display == nullptr) return nullptr;
  Bool supported = False;
  if (XkbSetDetectableAutoRepeat(display, True, &supported) != True || supported != True)
    return nullptr;  // repeats come as release and press, which pass this filter anyway
  auto filter = std::make_unique<X11KeyRepeats>(
      std::vector<uint8_t>{XKeysymToKeycode(display, XK_a), XKeysymToKeycode(display, XK_s)});
  QCoreApplication::instance()->installNativeEventFilter(filter.get());
  return filter;
}

bool X11KeyRepeats::nativeEventFilter(const QByteArray& eventType, void* message,
                                      qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & ~0x80) {  // the top bit marks an event another client sent
    case XCB_KEY_PRESS: {
      const uint8_t code = reinterpret_cast<const xcb_key_press_event_t*>(event)->detail;
      const bool repeat = down_.test(code);
      down_.set(code);
      return repeat && filtered_.test(code);
    }
    case XCB_KEY_RELEASE:
      down_.reset(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
      return false;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      // A key released while another window had focus sent its release there.
      down_.reset();
      return false;
    default:
      return false;
  }
}

}  // namespace toolkit
