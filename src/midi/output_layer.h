#pragma once

#include <cstdint>

namespace midi {

// The capability record of an output device, laid out as the platform's, 52 bytes.
struct MidiOutCaps {
  uint16_t wMid;
  uint16_t wPid;
  uint32_t vDriverVersion;
  char szPname[32];  // product name, ended by a NUL when shorter than the field
  uint16_t wTechnology;
  uint16_t wVoices;
  uint16_t wNotes;
  uint16_t wChannelMask;
  uint32_t dwSupport;
};
static_assert(sizeof(MidiOutCaps) == 52);

// Device id of the default route, the MIDI mapper: -1 with all 32 bits set.
constexpr uint32_t kMidiMapper = 0xFFFFFFFF;

// The MIDI output layer: the six operations the MidiOut module relies on. Every operation
// answers 0 for success or a nonzero code (midi/result_codes.h), and never throws.
class OutputLayer {
 public:
  virtual ~OutputLayer() = default;

  // The number of output devices; ids 0 to count - 1 are valid.
  virtual uint32_t GetNumDevs() = 0;
  // 0 when `caps` has been filled, product name included.
  virtual uint32_t GetDevCaps(uint32_t deviceId, MidiOutCaps* caps, uint32_t size) = 0;
  // 0 when a nonzero handle has been written to `handle`; otherwise `handle` is left alone.
  virtual uint32_t Open(uint32_t* handle, uint32_t deviceId) = 0;
  virtual uint32_t Close(uint32_t handle) = 0;
  // Passes the short message to the device at once: three bytes, or two for a program
  // change. Handle 0 is refused with the invalid-handle code.
  virtual uint32_t ShortMsg(uint32_t handle, uint32_t message) = 0;
  // Writes a NUL-ended text for `code`, at most `size` bytes with the NUL; a code without
  // a text leaves the buffer as it is.
  virtual uint32_t GetErrorText(uint32_t code, char* text, uint32_t size) = 0;
};

}  // namespace midi
