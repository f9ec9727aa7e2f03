#pragma once

#include <cstdint>

#include "midi/output_layer.h"
#include "toolkit/item_list.h"
#include "toolkit/message_box.h"

namespace midi {

// The program's only path to sound: lists the output devices, keeps at most one open,
// packs channel messages into short messages and hands each to the open device at once,
// and shows every failure of open, close and send in a message box. It remembers nothing
// else: no sounding notes, no instrument, no device id.
//
// Parameters passed by reference are never written through.
class MidiOut {
 public:
  MidiOut(OutputLayer& layer, toolkit::MessageBox& box) : layer_(layer), box_(box) {}
  MidiOut(const MidiOut&) = delete;
  MidiOut& operator=(const MidiOut&) = delete;

  // Fills `list` with the MIDI mapper (item data -1) and then every device that describes
  // itself (item data = its id). True when at least one entry was added.
  int16_t FillDeviceList(toolkit::ItemList& list);
  // Closes the open device, then opens `deviceId`. True when a device is open afterwards.
  int16_t OpenDevice(int16_t deviceId);
  void CloseDevice();

  void NoteOn(const int16_t& channel, int16_t note, const int16_t& velocity);
  void NoteOff(const int16_t& channel, int16_t note);
  // Bank select (controller 0), then the program change; each reports its own failure.
  void ProgramChange(const int16_t& channel, const int16_t& bank, int16_t program);
  void ControlChange(const int16_t& channel, const int16_t& controller, int16_t value);
  void SendShortMessage(const int16_t& status, const int16_t& data1, const int16_t& data2);
  void ShowMidiError(int16_t code);

  // The handle of the open device; 0 while none is open.
  uint32_t hMidiOut = 0;

 private:
  bool AddDevice(toolkit::ItemList& list, int16_t deviceId);

  OutputLayer& layer_;
  toolkit::MessageBox& box_;
};

}  // namespace midi
