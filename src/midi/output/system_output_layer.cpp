#include "midi/output/system_output_layer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "midi/output/synth/soundfont_search.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"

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

// A name as the device list shows it: cut to the product-name field.
std::string_view ListedName(std::string_view name) {
  return CutAtCharacter(name, sizeof MidiOutCaps::szPname - 1);
}

// The port called `name`, or else the one the device list shows by that name, since that is
// where a user copies a port's name from.
std::optional<SystemPort> PortNamed(const std::vector<SystemPort>& ports, const std::string& name) {
  auto found = std::find_if(ports.begin(), ports.end(),
                            [&](const SystemPort& port) { return port.name == name; });
  if (found == ports.end()) {
    found = std::find_if(ports.begin(), ports.end(),
                         [&](const SystemPort& port) { return ListedName(port.name) == name; });
  }
  if (found == ports.end()) return std::nullopt;
  return *found;
}

// The layer promises never to throw; running out of memory is the one way left to.
template <typename Operation>
uint32_t Guarded(Operation operation, uint32_t onNoMemory = kNoMemory) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return onNoMemory;
  }
}

}  // namespace

SystemOutputLayer::SystemOutputLayer(std::filesystem::path programFolder,
                                     std::optional<std::string> defaultPort,
                                     SynthOptions synthOptions)
    : programFolder_(std::move(programFolder)),
      defaultPort_(defaultPort && !defaultPort->empty() ? std::move(defaultPort) : std::nullopt),
      synthOptions_(synthOptions) {}

uint32_t SystemOutputLayer::GetNumDevs() {
  return Guarded([this] { return static_cast<uint32_t>(Ports().size()); }, 0);
}

uint32_t SystemOutputLayer::GetDevCaps(uint32_t deviceId, MidiOutCaps* caps, uint32_t size) {
  if (caps == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    MidiOutCaps filled{};
    if (deviceId == kMidiMapper) {
      filled = defaultPort_ ? MakeCaps(*defaultPort_, kPortKind) : MakeCaps(kSynthName, kSynthKind);
    } else if (deviceId < Ports().size()) {
      filled = MakeCaps(Ports()[deviceId].name, kPortKind);
    } else {
      return kBadDeviceId;
    }
    std::memcpy(caps, &filled, std::min<std::size_t>(size, sizeof filled));
    return kNoError;
  });
}

uint32_t SystemOutputLayer::Open(uint32_t* handle, uint32_t deviceId) {
  if (handle == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    if (IsOpen(deviceId)) return kAllocated;
    Opened opened = OpenDevice(deviceId);
    if (opened.error != kNoError) return opened.error;
    opened.open.deviceId = deviceId;
    *handle = NewHandle();
    open_.emplace(*handle, std::move(opened.open));
    return kNoError;
  });
}

uint32_t SystemOutputLayer::Close(uint32_t handle) {
  return open_.erase(handle) == 1 ? kNoError : kInvalidHandle;
}

uint32_t SystemOutputLayer::ShortMsg(uint32_t handle, uint32_t message) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return kInvalidHandle;
  const uint32_t answer = found->second.output->Send(ToWireBytes(message));
  if (answer == kPortGone) NoteGone(found->second.portName);
  return answer;
}

uint32_t SystemOutputLayer::GetErrorText(uint32_t code, char* text, uint32_t size) {
  const std::optional<std::string_view> tableText = ResultText(code);
  if (!tableText) return kBadErrorNumber;
  if (text == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    CopyText(ErrorText(code, *tableText), text, size);
    return kNoError;
  });
}

std::optional<AudioOutput> SystemOutputLayer::SynthAudio() const {
  for (const auto& [handle, open] : open_) {
    if (open.audio) return open.audio;
  }
  return std::nullopt;
}

const std::vector<SystemPort>& SystemOutputLayer::Ports() {
  if (!ports_) ports_ = ListSystemPorts();
  return *ports_;
}

SystemOutputLayer::Opened SystemOutputLayer::OpenDevice(uint32_t deviceId) {
  if (deviceId == kMidiMapper) return defaultPort_ ? OpenDefaultPort(*defaultPort_) : OpenSynth();
  if (deviceId >= Ports().size()) return {{}, kBadDeviceId};
  const SystemPort& port = Ports()[deviceId];
  return FromPort(SystemPortOutput::Open(port), port.name);
}

SystemOutputLayer::Opened SystemOutputLayer::OpenSynth() {
  const std::optional<std::filesystem::path> soundFont = FindSoundFont(programFolder_);
  if (!soundFont) return {{}, kNoSoundFont};
  SynthOrError made = EmbeddedSynth::Open(*soundFont, synthOptions_);
  if (!made.synth) return {{}, made.error};
  AudioOutput audio = made.synth->Audio();
  return {{0, std::move(made.synth), std::move(audio)}, kNoError};
}

SystemOutputLayer::Opened SystemOutputLayer::OpenDefaultPort(const std::string& name) {
  // Listed afresh: the port may have come since the device list was taken.
  const std::optional<SystemPort> port = PortNamed(ListSystemPorts(), name);
  if (!port) return FromPort({nullptr, kPortGone}, name);
  return FromPort(SystemPortOutput::Open(*port), port->name);
}

SystemOutputLayer::Opened SystemOutputLayer::FromPort(PortOrError opened, const std::string& name) {
  if (opened.error == kPortGone) NoteGone(name);
  return {{0, std::move(opened.port), std::nullopt, name}, opened.error};
}

void SystemOutputLayer::NoteGone(const std::string& name) {
  // assign keeps the string's capacity, so a run of failed sends allocates once at most.
  Guarded([&] {
    goneName_.assign(name);
    return kNoError;
  });
}

bool SystemOutputLayer::IsOpen(uint32_t deviceId) const {
  return std::any_of(open_.begin(), open_.end(),
                     [deviceId](const auto& entry) { return entry.second.deviceId == deviceId; });
}

uint32_t SystemOutputLayer::NewHandle() {
  do {
    ++lastHandle_;
  } while (lastHandle_ == 0 || open_.contains(lastHandle_));
  return lastHandle_;
}

std::string SystemOutputLayer::ErrorText(uint32_t code, std::string_view tableText) const {
  std::string text(tableText);
  if (code == kPortGone && !goneName_.empty()) text += "（" + goneName_ + "）";
  return text;
}

}  // namespace midi::output
