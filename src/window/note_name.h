#pragma once

#include <cstdint>
#include <string_view>

namespace window {

// The name of a pitch class, 0 = "C" to 11 = "B"; any other value has the empty name.
std::string_view NoteName(int16_t pitchClass);

}  // namespace window
