/*
 * Plays a MIDI output device in memory: tests set the devices and failure codes, the program under
 * test makes its calls, and each call leaves a text entry in one log. Sent and DeviceCalls are
 * filters over that log, so they depend on the exact wording of its entries. Beside it, a single
 * open handle decides whether closes and messages are accepted, and a count per note follows which
 * notes are held.
 */
#include "support/recording_output_layer.h"

#include <cstring>

#include "midi/result_codes.h"
#include "midi/short_message.h"
#include "support/hex.h"

namespace testing_support {
namespace {

std::string Hex(const midi::WireBytes& wire) {
  std::string text;
  for (std::size_t i = 0; i < wire.size; ++i) {
    if (i > 0) text += ' ';
    text += HexByte(wire.bytes[i]);
  }
  return text;
}

// The signed cast makes id 0xFFFFFFFF read as -1.
std::string Id(uint32_t deviceId) { return std::to_string(static_cast<int32_t>(deviceId)); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.starts_with(prefix);
}

}  // namespace

RecordingOutputLayer::RecordingOutputLayer() = default;

// The added word is what Sent looks for to leave a call out.
uint32_t RecordingOutputLayer::Answer(uint32_t code, const std::string& entry) {
  log_.push_back(code == 0 ? entry : entry + " refused");
  return code;
}

uint32_t RecordingOutputLayer::GetNumDevs() {
  log_.emplace_back("count");
  return countOverride.value_or(static_cast<uint32_t>(devices.size()));
}

uint32_t RecordingOutputLayer::GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps,
                                          uint32_t size) {
  const std::string entry = "caps " + Id(deviceId);
  const Device* device = nullptr;
  if (deviceId == midi::kMidiMapper && mapper) device = &*mapper;
  if (deviceId < devices.size()) device = &devices[deviceId];
  if (device == nullptr) return Answer(midi::kBadDeviceId, entry);
  // An unknown id has been refused by now. A configured code wins; otherwise a device that does
  // not describe itself answers 1.
  if (fail.caps != 0 || !device->describes) return Answer(fail.caps ? fail.caps : 1, entry);
  if (size < sizeof *caps) return Answer(midi::kUnspecifiedError, entry);
  std::memset(caps, 0, sizeof *caps);
  midi::CopyText(device->name, caps->szPname, sizeof caps->szPname);
  return Answer(0, entry);
}

uint32_t RecordingOutputLayer::Open(uint32_t* handle, uint32_t deviceId) {
  const std::string entry = "open " + Id(deviceId);
  if (fail.open != 0) return Answer(fail.open, entry);
  // Each open gets a new number, from 1 up, so a handle kept from before a reopening is refused
  // and 0 can stand for none.
  openHandle_ = nextHandle_++;
  *handle = openHandle_;
  return Answer(0, entry);
}

uint32_t RecordingOutputLayer::Close(uint32_t handle) {
  if (handle == 0 || handle != openHandle_) return Answer(midi::kInvalidHandle, "close");
  // The handle is gone even when fail.close makes the call report an error.
  openHandle_ = 0;
  return Answer(fail.close, "close");
}

uint32_t RecordingOutputLayer::ShortMsg(uint32_t handle, uint32_t message) {
  raw_.push_back(message);
  const midi::WireBytes wire = midi::ToWireBytes(message);
  const std::string entry = "send " + Hex(wire);
  if (handle == 0 || handle != openHandle_) return Answer(midi::kInvalidHandle, entry);
  if (fail.send != 0) return Answer(fail.send, entry);
  // The channel bits are masked off, so channels share a count per note. 90 3C 64 raises note 60's
  // count; 80 3C 00 or 90 3C 00 lowers it, but not below zero.
  const uint8_t kind = wire.bytes[0] & 0xF0;
  const bool noteOn = kind == 0x90 && wire.bytes[2] != 0;
  if (noteOn) ++sounding_[wire.bytes[1]];
  if ((kind == 0x80 || (kind == 0x90 && !noteOn)) && sounding_[wire.bytes[1]] > 0) {
    --sounding_[wire.bytes[1]];
  }
  return Answer(0, entry);
}

uint32_t RecordingOutputLayer::GetErrorText(uint32_t code, char* text, uint32_t size) {
  log_.push_back("text " + Id(code));
  if (fail.errorText != 0) return fail.errorText;
  const auto found = midi::ResultText(code);
  if (!found) return midi::kBadErrorNumber;
  midi::CopyText(*found, text, size);
  return 0;
}

std::vector<std::string> RecordingOutputLayer::Sent() const {
  std::vector<std::string> sent;
  for (const auto& entry : log_) {
    if (StartsWith(entry, "send ") && entry.find(" refused") == std::string::npos) {
      sent.push_back(entry.substr(5));
    }
  }
  return sent;
}

std::vector<std::string> RecordingOutputLayer::DeviceCalls() const {
  std::vector<std::string> calls;
  for (const auto& entry : log_) {
    // A close entry has no id and so no trailing space; refused calls stay in, with their mark.
    if (StartsWith(entry, "open ") || StartsWith(entry, "close")) calls.push_back(entry);
  }
  return calls;
}

std::vector<int> RecordingOutputLayer::SoundingNotes() const {
  std::vector<int> notes;
  for (const auto& [note, count] : sounding_) {
    if (count > 0) notes.push_back(note);
  }
  return notes;
}

// Keeps the open handle and the note counts, so a test can clear the log after start-up and go on
// sending.
void RecordingOutputLayer::ClearLog() {
  log_.clear();
  raw_.clear();
}

}  // namespace testing_support
