#pragma once

#include <cstdint>

namespace window {

// The MIDI channel the piano plays on: its notes and the instrument chosen for them.
constexpr int16_t kChannel = 0;

}  // namespace window
