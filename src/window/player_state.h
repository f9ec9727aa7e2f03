#pragma once

#include <cstdint>

#include "runtime/checked_int.h"

namespace window {

// The playing state of the window, all 16-bit and 0 when the window is created.
struct PlayerState {
  int16_t BaseNote = 0;  // the note of key index 0
  int16_t Velocity = 0;  // of every note-on
  // When True the next trigger sounds even if it names the key its rule sounded last.
  int16_t Retrigger = runtime::False;
  int16_t LastMouseKey = 0;        // the mouse and the script share this voice
  int16_t LastKeyboardKey = 0;     // the A and S keys have their own
  int16_t CurrentKeyboardKey = 0;  // the computer key found down at this poll
};

}  // namespace window
