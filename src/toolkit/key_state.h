#pragma once

#include <cstdint>

namespace toolkit {

// Virtual-key codes of the keys the window polls.
constexpr int kVirtualKeyLeftButton = 1;
constexpr int kVirtualKeyA = 65;
constexpr int kVirtualKeyS = 83;

// The two key-state queries the window polls.
class KeyState {
 public:
  virtual ~KeyState() = default;
  // Nonzero while the key is down, or when it was pressed since the previous query.
  virtual int16_t GetAsyncKeyState(int virtualKey) = 0;
  // For the left button: bit 0x4000 set exactly while it is down.
  virtual int16_t GetKeyState(int virtualKey) = 0;
};

}  // namespace toolkit
