#include "midi/output/device_caps.h"

#include <cstdint>

#include "midi/result_codes.h"

namespace midi::output {
namespace {

constexpr std::string_view kSynthName = "内置合成器";

// What a device says it is, in the platform's terms.
struct DeviceKind {
  uint16_t technology;
  uint16_t voices;
  uint16_t notes;
};
constexpr uint16_t kMidiPortTechnology = 1;
constexpr uint16_t kSoftwareSynthTechnology = 7;
// 16 channels with an instrument each, and FluidSynth's polyphony.
constexpr DeviceKind kSynthKind{kSoftwareSynthTechnology, 16, 256};
constexpr DeviceKind kPortKind{kMidiPortTechnology, 0, 0};

constexpr uint16_t kUnregistered = 0xFFFF;  // no registered manufacturer or product id
constexpr uint32_t kDriverVersion = 0x0100;
constexpr uint16_t kAllChannels = 0xFFFF;

MidiOutCaps MakeCaps(std::string_view name, const DeviceKind& kind) {
  MidiOutCaps caps{};
  caps.wMid = kUnregistered;
  caps.wPid = kUnregistered;
  caps.vDriverVersion = kDriverVersion;
  CopyText(name, caps.szPname, sizeof caps.szPname);
  caps.wTechnology = kind.technology;
  caps.wVoices = kind.voices;
  caps.wNotes = kind.notes;
  caps.wChannelMask = kAllChannels;
  return caps;
}

}  // namespace

MidiOutCaps SynthCaps() { return MakeCaps(kSynthName, kSynthKind); }

MidiOutCaps PortCaps(std::string_view name) { return MakeCaps(name, kPortKind); }

}  // namespace midi::output
