#pragma once

#include <fluidsynth.h>

#include "midi/output/wire_output.h"

namespace midi::output {

// A channel message's bytes, read for FluidSynth.
inline int Channel(const WireBytes& wire) { return wire.bytes[0] & 0x0F; }
inline bool IsProgramChange(const WireBytes& wire) { return (wire.bytes[0] & 0xF0) == 0xC0; }
// A note-off, or a note-on at velocity 0.
bool IsRelease(const WireBytes& wire);
// A note-on that sounds a key: one at velocity 0 is a release.
inline bool IsStrike(const WireBytes& wire) {
  return (wire.bytes[0] & 0xF0) == 0x90 && wire.bytes[2] != 0;
}
// Whether every data byte is below 128, as FluidSynth needs them.
bool DataInRange(const WireBytes& wire);

// Plays the message on the synth; FluidSynth's answer.
int Play(fluid_synth_t* synth, const WireBytes& wire);

}  // namespace midi::output
