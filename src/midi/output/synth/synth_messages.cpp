/*
 * Sorts messages by the high four bits of the status byte and passes each to the FluidSynth call
 * for its kind. Play does not check the data bytes itself; DataInRange does that.
 */
#include "midi/output/synth/synth_messages.h"

#include <algorithm>
#include <cstdint>

namespace midi::output {

bool IsRelease(const WireBytes& wire) {
  const uint8_t kind = wire.bytes[0] & 0xF0;
  return kind == 0x80 || (kind == 0x90 && wire.bytes[2] == 0);
}

bool DataInRange(const WireBytes& wire) {
  // Starts after the status byte and stops at the message's size, so unused bytes of a shorter
  // message are not judged.
  return std::all_of(wire.bytes.begin() + 1, wire.bytes.begin() + wire.size,
                     [](uint8_t data) { return data < 0x80; });
}

int Play(fluid_synth_t* synth, const WireBytes& wire) {
  const int channel = Channel(wire);
  const int data1 = wire.bytes[1];
  const int data2 = wire.bytes[2];
  switch (wire.bytes[0] & 0xF0) {
    case 0x80:
      return fluid_synth_noteoff(synth, channel, data1);
    case 0x90:
      return fluid_synth_noteon(synth, channel, data1, data2);
    case 0xA0:
      return fluid_synth_key_pressure(synth, channel, data1, data2);
    case 0xB0:
      return fluid_synth_cc(synth, channel, data1, data2);
    case 0xC0:
      return fluid_synth_program_change(synth, channel, data1);
    case 0xD0:
      return fluid_synth_channel_pressure(synth, channel, data1);
    default:
      // The low seven bits come first: data bytes 0 and 64 give 64 * 128 = 8192, the centre of the
      // bend.
      return fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
  }
}

}  // namespace midi::output
