/*
 * Turns device ids into open outputs and handles into sends. Open checks that the device is free,
 * OpenDevice picks a system port or the default route, and the result is kept in open_ under a new
 * handle that ShortMsg and Close look up. Failures about a port leave its name in portInError_,
 * from which GetErrorText can make its text.
 */
#include "midi/output/system_output_layer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "midi/output/device_caps.h"
#include "midi/output/ports/default_route.h"
#include "midi/output/synth/synth_opening.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"

namespace midi::output {
namespace {

// The layer promises never to throw; running out of memory is the one way left to.
template <typename Operation>
uint32_t Guarded(Operation operation, uint32_t onNoMemory = kNoMemory) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return onNoMemory;
  }
}

// The codes for which FromPort keeps the port's name.
bool NamesPort(uint32_t code) { return code == kPortGone || code == kPortNotFound; }

}  // namespace

// An empty port name is stored as none, so the other methods need only test whether defaultPort_
// is set.
SystemOutputLayer::SystemOutputLayer(std::filesystem::path programFolder,
                                     std::optional<std::string> defaultPort,
                                     SynthOptions synthOptions)
    : programFolder_(std::move(programFolder)),
      defaultPort_(defaultPort && !defaultPort->empty() ? std::move(defaultPort) : std::nullopt),
      synthOptions_(synthOptions) {}

uint32_t SystemOutputLayer::GetNumDevs() {
  // The answer is a count and not a result code, so running out of memory gives 0 devices:
  // kNoMemory would read as a number of ports.
  return Guarded([this] { return static_cast<uint32_t>(Ports().size()); }, 0);
}

uint32_t SystemOutputLayer::GetDevCaps(uint32_t deviceId, MidiOutCaps* caps, uint32_t size) {
  if (caps == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    MidiOutCaps filled{};
    if (deviceId == kMidiMapper) {
      filled = defaultPort_ ? PortCaps(*defaultPort_) : SynthCaps();
    } else if (deviceId < Ports().size()) {
      filled = PortCaps(Ports()[deviceId].name);
    } else {
      return kBadDeviceId;
    }
    // Copies no more than the caller has room for: a smaller size gets the leading part of the
    // structure, and a larger one keeps its remaining bytes as they were.
    std::memcpy(caps, &filled, std::min<std::size_t>(size, sizeof filled));
    return kNoError;
  });
}

uint32_t SystemOutputLayer::Open(uint32_t* handle, uint32_t deviceId) {
  if (handle == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    // A device can be open only once in a layer; its handle must be closed before it opens again.
    if (IsOpen(deviceId)) return kAllocated;
    Opened opened = OpenDevice(deviceId);
    // A device that fails to open uses up no handle number and leaves the caller's handle
    // unwritten.
    if (opened.error != kNoError) return opened.error;
    opened.open.deviceId = deviceId;
    *handle = NewHandle();
    open_.emplace(*handle, std::move(opened.open));
    return kNoError;
  });
}

uint32_t SystemOutputLayer::Close(uint32_t handle) {
  // Erasing the entry destroys the output it owns. A second Close of the same handle finds nothing
  // and answers kInvalidHandle.
  return open_.erase(handle) == 1 ? kNoError : kInvalidHandle;
}

uint32_t SystemOutputLayer::ShortMsg(uint32_t handle, uint32_t message) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return kInvalidHandle;
  const uint32_t answer = found->second.output->Send(ToWireBytes(message));
  // The entry stays in the table after the port has gone, until the caller closes the handle.
  if (answer == kPortGone) NotePortInError(found->second.portName);
  return answer;
}

uint32_t SystemOutputLayer::GetErrorText(uint32_t code, char* text, uint32_t size) {
  // The code is checked before the buffer, so an unknown code with a null text answers
  // kBadErrorNumber.
  if (!ResultText(code)) return kBadErrorNumber;
  if (text == nullptr) return kInvalidParameter;
  return Guarded([&]() -> uint32_t {
    CopyText(*ResultTextAbout(code, portInError_), text, size);
    return kNoError;
  });
}

std::optional<AudioOutput> SystemOutputLayer::SynthAudio() const {
  // At most one entry has audio: only the default route sets it, and Open refuses to open that
  // twice.
  for (const auto& [handle, open] : open_) {
    if (open.audio) return open.audio;
  }
  return std::nullopt;
}

const std::vector<SystemPort>& SystemOutputLayer::Ports() {
  // If listing throws, ports_ stays unset and the next call lists again.
  if (!ports_) ports_ = ListSystemPorts();
  return *ports_;
}

SystemOutputLayer::Opened SystemOutputLayer::OpenDevice(uint32_t deviceId) {
  if (deviceId == kMidiMapper) return OpenDefaultRoute();
  if (deviceId >= Ports().size()) return {{}, kBadDeviceId};
  return FromPort(SystemPortOutput::Open(Ports()[deviceId]));
}

SystemOutputLayer::Opened SystemOutputLayer::OpenDefaultRoute() {
  if (defaultPort_) return FromPort(OpenDefaultPort(*defaultPort_));
  SynthOrError made = OpenSynth(programFolder_, synthOptions_);
  if (!made.synth) return {{}, made.error};
  // Copied while made.synth still holds the synth, since the next line moves it away.
  AudioOutput audio = made.synth->Audio();
  return {{0, std::move(made.synth), std::move(audio)}, kNoError};
}

SystemOutputLayer::Opened SystemOutputLayer::FromPort(PortOrError opened) {
  // Must come before the return, which moves the name out of opened.
  if (NamesPort(opened.error)) NotePortInError(opened.name);
  return {{0, std::move(opened.port), std::nullopt, std::move(opened.name)}, opened.error};
}

// The result of Guarded is dropped, so running out of memory here does not replace the code the
// caller is about to return.
void SystemOutputLayer::NotePortInError(const std::string& name) {
  // assign keeps the string's capacity, so a run of failed sends allocates once at most.
  Guarded([&] {
    portInError_.assign(name);
    return kNoError;
  });
}

bool SystemOutputLayer::IsOpen(uint32_t deviceId) const {
  return std::any_of(open_.begin(), open_.end(),
                     [deviceId](const auto& entry) { return entry.second.deviceId == deviceId; });
}

// Counts on instead of reusing a number just closed, so an old handle is not soon taken for a new
// one. After 4294967295 the counter wraps to 0, which is skipped, as are numbers still open.
uint32_t SystemOutputLayer::NewHandle() {
  do {
    ++lastHandle_;
  } while (lastHandle_ == 0 || open_.contains(lastHandle_));
  return lastHandle_;
}

}  // namespace midi::output
