#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace window {

struct Rgb {
  int r;
  int g;
  int b;
};

// The look of a control; an empty colour keeps the desktop's colour for that role.
struct Look {
  std::optional<Rgb> text;
  std::optional<Rgb> background;  // none on a label: drawn straight on its container
  bool titleFont = false;
  bool centred = false;
  bool sunken = false;
};

// One control of the window: its name, container, place and size in twips, and text.
struct ControlLayout {
  std::string_view name;
  std::string_view container;  // "Form1" or a frame's name
  int left;
  int top;
  int width;
  int height;
  std::string_view text;
  Look look;
};

struct LineLayout {
  std::string_view name;
  int x1;
  int y1;
  int x2;
  int y2;
  Rgb colour;
};

inline constexpr int kClientWidth = 9345;  // twips below the menu bar: 623 x 163 px at 96 dpi
inline constexpr int kClientHeight = 2445;
inline constexpr Rgb kWindowBackground{0, 0, 192};

std::span<const ControlLayout> Controls();
std::span<const LineLayout> Lines();
// The window's controls from the bottom of the stack to the top.
std::span<const std::string_view> StackingFromBottom();

}  // namespace window
