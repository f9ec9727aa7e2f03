#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace wayland_lane {

// A pointer and a keyboard of the test's own on a wlroots compositor's seat, through its
// virtual-pointer and virtual-keyboard protocols: what they do reaches the program as a
// user's mouse and keys do. Each call returns once the compositor has taken it in.
class VirtualInput {
 public:
  // Joins the compositor at `socket` (a path); the output layout is `width` × `height`.
  VirtualInput(const std::string& socket, int width, int height);
  ~VirtualInput();
  VirtualInput(const VirtualInput&) = delete;
  VirtualInput& operator=(const VirtualInput&) = delete;

  // Empty once both devices are on the seat; else what is missing.
  [[nodiscard]] const std::string& Failure() const { return failure_; }

  // Moves the pointer to a point of the layout, in pixels.
  void MoveTo(int x, int y);
  void Button(bool down);  // the left button
  void Key(uint32_t evdevCode, bool down);

  static void Global(void* self, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version);

 private:
  bool SendKeymap();
  void Sync();

  int width_;
  int height_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::string failure_;
};

}  // namespace wayland_lane
