/*
 * Acts as a Wayland client that feeds pointer and keyboard input to a compositor through the
 * virtual pointer and virtual keyboard protocols. The constructor connects, lets the registry
 * callback bind what the compositor offers, creates both devices and hands over a keymap; a step
 * that fails leaves its reason in failure_. Moves, buttons and keys need those devices, so they
 * may be called only after a construction without failure. Each of them ends in a round trip, so
 * the compositor has handled the request when the call returns.
 */
#include "virtual_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"

namespace wayland_lane {
namespace {

constexpr uint32_t kXkbTextKeymap = 1;
// The pointer and the keyboard protocol use the same two values for down and up.
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

// Cut to the 32 bits the protocol carries, the count wraps after about 49.7 days. Only differences
// between timestamps matter, so the starting point of the clock is of no account.
uint32_t Milliseconds() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// libwayland keeps the pointer to this table, so it must outlive the registry. The removal
// callback does nothing but has to be there, since libwayland aborts on an empty entry.
const wl_registry_listener kRegistryListener{
    &VirtualInput::Global,
    [](void* /*self*/, wl_registry* /*registry*/, uint32_t /*name*/) {},
};

// The keymap of a US keyboard, as xkbcommon compiles it from the system's XKB data.
std::string UsKeymap() {
  // Each xkbcommon object is owned with its own release function, so the early returns free what
  // was made so far. An empty result stands for failure at any step.
  const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  if (!context) return "";
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  if (!keymap) return "";
  const std::unique_ptr<char, decltype(&free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &free);
  // The text is copied into the string before its buffer is freed.
  return text ? std::string(text.get()) : "";
}

}  // namespace

// Called once for each global the compositor announces, while the constructor waits in its round
// trip. The first seat is kept and later ones are ignored.
void VirtualInput::Global(void* self, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t /*version*/) {
  auto* input = static_cast<VirtualInput*>(self);
  // As a string_view the name is compared by its text; two plain char pointers would be compared
  // by address.
  const std::string_view which = interface;
  if (which == wl_seat_interface.name && input->seat_ == nullptr) {
    input->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
    input->pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
    input->keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

VirtualInput::VirtualInput(const std::string& socket, int width, int height)
    : width_(width), height_(height), display_(wl_display_connect(socket.c_str())) {
  if (display_ == nullptr) {
    failure_ = "cannot reach the compositor at " + socket;
    return;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The listener must be in place before this. The round trip returns only after the announcements
  // have been handled, so a pointer still null below means the compositor does not offer that
  // global.
  wl_display_roundtrip(display_);
  if (seat_ == nullptr || pointerManager_ == nullptr || keyboardManager_ == nullptr) {
    failure_ = "the compositor serves no seat, virtual pointer or virtual keyboard";
    return;
  }
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_, seat_);
  // The keymap must come before the first key, as the protocol treats a key without one as an
  // error.
  if (!SendKeymap()) failure_ = "no keymap for the virtual keyboard (Debian package xkb-data)";
  Sync();
}

// The constructor may have stopped early, so each pointer is tested. Devices go before their
// managers, and every proxy before the connection it belongs to.
VirtualInput::~VirtualInput() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (keyboardManager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (pointerManager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  // The compositor takes the devices off its seat when the client goes.
  if (display_ != nullptr) wl_display_disconnect(display_);
}

// The keymap travels as a file descriptor, which is why its text is first put into an anonymous
// memory file. A short write counts as failure, and then nothing is sent.
bool VirtualInput::SendKeymap() {
  const std::string keymap = UsKeymap();
  if (keymap.empty()) return false;
  const int fd = memfd_create("virelo-test-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  const std::size_t size = keymap.size() + 1;  // with its closing NUL
  const bool written = write(fd, keymap.c_str(), size) == static_cast<ssize_t>(size);
  if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, kXkbTextKeymap, fd, size);
  close(fd);  // the request carries a copy of the descriptor
  return written;
}

void VirtualInput::Sync() {
  if (display_ != nullptr) wl_display_roundtrip(display_);
}

// The compositor takes the position as a fraction of the given extent: x = 640 of a width of 1280
// is the middle. Coordinates must not be negative, as they are sent unsigned.
void VirtualInput::MoveTo(int x, int y) {
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, Milliseconds(), static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y), static_cast<uint32_t>(width_),
                                          static_cast<uint32_t>(height_));
  // The frame closes a group of pointer events that belong together, and the compositor may hold
  // them back until it comes.
  zwlr_virtual_pointer_v1_frame(pointer_);
  Sync();
}

// Press and release are separate calls, so a press must be followed by a release or the button
// stays down.
void VirtualInput::Button(bool down) {
  zwlr_virtual_pointer_v1_button(pointer_, Milliseconds(), BTN_LEFT, down ? kPressed : kReleased);
  zwlr_virtual_pointer_v1_frame(pointer_);
  Sync();
}

// Takes codes from input-event-codes.h, such as 30 for KEY_A; XKB keycodes are 8 higher and would
// hit other keys.
void VirtualInput::Key(uint32_t evdevCode, bool down) {
  zwp_virtual_keyboard_v1_key(keyboard_, Milliseconds(), evdevCode, down ? kPressed : kReleased);
  Sync();
}

}  // namespace wayland_lane
