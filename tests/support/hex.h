#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// A byte as two upper-case hex digits, as the tests spell MIDI bytes ("90 3C 64").
inline std::string HexByte(uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace testing_support
