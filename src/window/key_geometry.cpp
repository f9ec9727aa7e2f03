/*
 * Derives each key's rectangle from its index and finds the key under a point. Painting order and
 * hit-testing both rest on StackingOrder, so they agree where keys overlap.
 */
#include "window/key_geometry.h"

#include <algorithm>

namespace window {

namespace {

constexpr int kKeysPerOctave = 12;
constexpr int kOctaveWidth = 7 * 240;  // seven white keys at a step of 240 twips
constexpr int kWhiteWidth = 255;       // one pixel wider than the step: outlines overlap
constexpr int kWhiteHeight = 1035;
constexpr int kBlackWidth = 135;
constexpr int kBlackHeight = 615;

// Left edge of each place in the first octave, C to B.
constexpr std::array<int, kKeysPerOctave> kLeftInOctave{120,  300,  360,  540,  600,  840,
                                                        1020, 1080, 1260, 1320, 1500, 1560};

// The left and top edges belong to the key, the right and bottom ones don't.
bool Contains(const KeyRect& key, float x, float y) {
  return x >= static_cast<float>(key.left) && x < static_cast<float>(key.left + key.width) &&
         y >= static_cast<float>(key.top) && y < static_cast<float>(key.top + key.height);
}

}  // namespace

bool IsBlackKey(int keyIndex) {
  switch (keyIndex % kKeysPerOctave) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

// Needs an index of 0 or more, as a negative remainder would read outside the table. Key 13 is
// place 1 of the second octave: left = 300 + 1 x 1680 = 1980, black.
KeyRect KeyGeometry(int keyIndex) {
  const int left =
      kLeftInOctave[keyIndex % kKeysPerOctave] + keyIndex / kKeysPerOctave * kOctaveWidth;
  if (IsBlackKey(keyIndex)) return {left, kKeyTop, kBlackWidth, kBlackHeight, true};
  return {left, kKeyTop, kWhiteWidth, kWhiteHeight, false};
}

std::array<int, kKeyCount> StackingOrder() {
  std::array<int, kKeyCount> order{};
  for (int i = 0; i < kKeyCount; ++i) order[i] = i;
  // The stable partition keeps indexes ascending within the white and the black keys.
  std::stable_partition(order.begin(), order.end(), [](int key) { return !IsBlackKey(key); });
  return order;
}

int KeyUnderPoint(float x, float y) {
  const auto order = StackingOrder();
  // At x 370, y 1400, keys 0, 1 and 2 all contain the point and black key 1 wins; at y 2000, below
  // the black keys, it is key 2.
  const auto top = std::find_if(order.rbegin(), order.rend(),
                                [x, y](int key) { return Contains(KeyGeometry(key), x, y); });
  return top == order.rend() ? -1 : *top;
}

}  // namespace window
