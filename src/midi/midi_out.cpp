/*
 * Turns notes, controller and program changes into packed short messages for the output layer, on
 * the one device whose handle is kept in hMidiOut. Zero in that handle means no device is open,
 * and opening closes the former device first. Every message passes through SendShortMessage, and a
 * non-zero answer from opening, closing or sending ends in a message box rather than a return
 * value.
 */
#include "midi/midi_out.h"

#include <array>
#include <cstring>
#include <string_view>

#include "midi/result_codes.h"
#include "runtime/checked_int.h"

namespace midi {

using runtime::Add16;
using runtime::Add32;
using runtime::Mul16;
using runtime::Mul32;
using runtime::NarrowResult;
using runtime::Widen32;

namespace {

constexpr int16_t kNoteOffStatus = 0x80;
constexpr int16_t kNoteOnStatus = 0x90;
constexpr int16_t kControlChangeStatus = 0xB0;
constexpr int16_t kProgramChangeStatus = 0xC0;
constexpr int16_t kBankSelect = 0;
constexpr uint32_t kErrorTextSize = 128;

}  // namespace

int16_t MidiOut::FillDeviceList(toolkit::ItemList& list) {
  list.Clear();
  int16_t result = runtime::False;
  if (AddDevice(list, -1)) result = runtime::True;
  const auto count = static_cast<int16_t>(layer_.GetNumDevs() & 0xFFFF);
  // With no devices this is -1, so the loop is skipped and only the entry for -1 can be listed.
  const int16_t last = runtime::Sub16(count, 1);
  for (int32_t id = 0; id <= last; ++id) {
    if (AddDevice(list, static_cast<int16_t>(id))) result = runtime::True;
  }
  return result;
}

bool MidiOut::AddDevice(toolkit::ItemList& list, int16_t deviceId) {
  MidiOutCaps caps{};
  if (layer_.GetDevCaps(Widen32(deviceId), &caps, sizeof caps) != kNoError) return false;
  list.AddItem(std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname)));
  // A device that gives no capabilities gets no row, so a row's position can differ from its id;
  // the id is kept with the row.
  list.SetItemData(list.NewIndex(), deviceId);
  return true;
}

int16_t MidiOut::OpenDevice(int16_t deviceId) {
  CloseDevice();
  const int16_t answer = NarrowResult(layer_.Open(&hMidiOut, Widen32(deviceId)));
  if (answer != 0) ShowMidiError(answer);
  // Success is judged by the handle, not by the answer code.
  return hMidiOut != 0 ? runtime::True : runtime::False;
}

void MidiOut::CloseDevice() {
  if (hMidiOut == 0) return;
  const int16_t answer = NarrowResult(layer_.Close(hMidiOut));
  if (answer != 0) ShowMidiError(answer);
  // A failed close still forgets the handle: the device counts as closed.
  hMidiOut = 0;
}

void MidiOut::NoteOn(const int16_t& channel, int16_t note, const int16_t& velocity) {
  SendShortMessage(Add16(channel, kNoteOnStatus), note, velocity);
}

void MidiOut::NoteOff(const int16_t& channel, int16_t note) {
  SendShortMessage(Add16(channel, kNoteOffStatus), note, 0);
}

void MidiOut::ControlChange(const int16_t& channel, const int16_t& controller, int16_t value) {
  SendShortMessage(Add16(channel, kControlChangeStatus), controller, value);
}

void MidiOut::ProgramChange(const int16_t& channel, const int16_t& bank, int16_t program) {
  // The bank goes first because a synthesizer applies it at the next program change.
  ControlChange(channel, kBankSelect, bank);
  SendShortMessage(Add16(channel, kProgramChangeStatus), program, 0);
}

void MidiOut::SendShortMessage(const int16_t& status, const int16_t& data1, const int16_t& data2) {
  // Formed by arithmetic, so a data1 beyond 127 overflows here instead of reaching the wire.
  const int16_t a = Mul16(data1, 256);
  // Status is the low byte, then data1, then data2: key 60 at velocity 100 on channel 0 gives 144
  // + 15360 + 6553600 = 0x643C90.
  const int32_t b = Mul32(data2, 65536);
  const int32_t message = Add32(Add32(a, b), status);
  const int16_t answer = NarrowResult(layer_.ShortMsg(hMidiOut, static_cast<uint32_t>(message)));
  if (answer != 0) ShowMidiError(answer);
}

void MidiOut::ShowMidiError(int16_t code) {
  std::array<char, kErrorTextSize> buffer{};
  // If the layer writes no text, the box shows blanks; strnlen below stops at the buffer's end
  // when no terminator was written.
  buffer.fill(' ');
  layer_.GetErrorText(Widen32(code), buffer.data(), kErrorTextSize);
  box_.Show(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())));
}

}  // namespace midi
