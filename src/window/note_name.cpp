/*
 * Names a pitch class from a table of sharps, checking the range first because the array's
 * operator[] does not.
 */
#include "window/note_name.h"

#include <array>

namespace window {

std::string_view NoteName(int16_t pitchClass) {
  static constexpr std::array<std::string_view, 12> kNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};
  if (pitchClass < 0 || pitchClass >= static_cast<int16_t>(kNames.size())) return {};
  return kNames[pitchClass];
}

}  // namespace window
