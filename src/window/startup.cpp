// Start-up, the choice of device and instrument, and shutdown.
#include "runtime/checked_int.h"
#include "runtime/text_file.h"
#include "window/form1.h"
#include "window/midi_channel.h"

namespace window {

namespace {

constexpr int16_t kBank = 0;
constexpr int16_t kHighestProgram = 127;
constexpr int16_t kStartBaseNote = 36;
constexpr int16_t kStartVelocity = 127;
constexpr const char* kInstrumentFile = "genmidi.txt";

}  // namespace

void Form1::Form_Load() {
  midiOut.FillDeviceList(*ComDevies);
  ComDevies->SetListIndex(0);  // its Click opens the device
  LoadInstruments();           // its Click sends the instrument to that device
  for (int16_t key = 0; key < Picture1->Count(); ++key) {
    Picture1->SetDragMode(key, toolkit::KeyRectangles::DragMode::Automatic);
  }
  HScroll1->SetValue(kStartBaseNote);
  HScroll2->SetValue(kStartVelocity);
}

void Form1::LoadInstruments() {
  runtime::TextFile file(programFolder_ / kInstrumentFile);
  while (!file.AtEnd()) ComSounds->AddItem(file.ReadLine());
  ComSounds->SetListIndex(0);
}

void Form1::ComDevies_Click() {
  midiOut.OpenDevice(runtime::Narrow16(ComDevies->ItemData(ComDevies->ListIndex())));
}

void Form1::ComSounds_Click() {
  const int16_t program = ComSounds->ListIndex();
  // An entry past the 128 programs has no number MIDI can carry: nothing goes out for it.
  if (program > kHighestProgram) {
    messageBox_.Show("第 " + std::to_string(program + 1) +
                     " 项乐器没有 MIDI 音色编号（只有前 128 项可用），未发送任何消息。");
    return;
  }
  midiOut.ProgramChange(kChannel, kBank, program);
}

void Form1::Form_Unload() {
  midiOut.CloseDevice();
  dispatcher.EndProgram(0);
}

}  // namespace window
