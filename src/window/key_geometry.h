#pragma once

#include <array>
#include <cstdint>

namespace window {

// The on-screen keyboard: key rectangles 0 to 64, drawn by key index alone (index 0 is a
// C and the pattern repeats every 12 keys), whatever note they sound.
constexpr int kKeyCount = 65;
constexpr int kKeyTop = 1380;

struct KeyRect {
  int left;
  int top;
  int width;
  int height;
  bool black;
};

bool IsBlackKey(int keyIndex);
KeyRect KeyGeometry(int keyIndex);
// The top-most key containing the point (twips in the window's client area): a black key
// when one contains it, otherwise the white key, the higher one where two overlap; -1
// when no key contains it.
int KeyUnderPoint(float x, float y);
// Key indexes from the bottom of the stack to the top: white keys by ascending index,
// then the black keys.
std::array<int, kKeyCount> StackingOrder();

}  // namespace window
