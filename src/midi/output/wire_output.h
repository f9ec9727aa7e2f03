#pragma once

#include <cstdint>

#include "midi/short_message.h"

namespace midi::output {

// Something an open output device hands its short messages to: the embedded synthesizer or
// a system MIDI port. Send answers 0 or a result code (midi/result_codes.h) and never throws.
class WireOutput {
 public:
  virtual ~WireOutput() = default;
  virtual uint32_t Send(const WireBytes& wire) = 0;
};

}  // namespace midi::output
