// Any bytes as the tune, played to its end by the real window: every note on the wire is the
// note of a key at the tune's base note, the tune is over at the latest one step after the
// file's last line, no note it struck still sounds then, and the program never ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "fuzz/window_harness.h"
#include "midi/short_message.h"
#include "support/scratch_folder.h"

namespace {

using fuzzing::Require;

// The folder of the tune: the 128 instruments it needs, and the script of each input.
struct TuneFolder : testing_support::ScratchFolder {
  TuneFolder() {
    std::string instruments;
    for (int i = 0; i < 128; ++i) instruments += "乐器 " + std::to_string(i) + "\r\n";
    Write("genmidi.txt", instruments);
  }
};

constexpr int kTuneBaseNote = 32;
constexpr int kKeys = 65;

// Whether a message that names a note names one of a key: the tune plays nothing else.
bool NoteOfAKey(uint32_t message) {
  const midi::WireBytes wire = midi::ToWireBytes(message);
  const int kind = wire.bytes[0] & 0xF0;
  if (kind != 0x80 && kind != 0x90) return true;
  return wire.bytes[1] >= kTuneBaseNote && wire.bytes[1] < kTuneBaseNote + kKeys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TuneFolder folder;
  const auto script =
      folder.Write("haap.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t lines = fuzzing::CountLines(script);
  fuzzing::FuzzedWindow window(folder.Path());
  window::Form1& form = window.form();
  form.Command2->click();
  Require(form.Timer2.Enabled(), "the tune starts");
  std::size_t ticks = 0;
  for (; form.Timer2.Enabled() && ticks < lines + 2; ++ticks) form.Timer2.Fire();
  Require(!form.Timer2.Enabled() && ticks <= lines + 1,
          "the tune is over at the latest one step after the last line");
  Require(form.Command2->isEnabled(), "the tune can be started again");
  for (const uint32_t message : window.layer.RawMessages()) {
    Require(NoteOfAKey(message), "every note on the wire is the note of a key");
  }
  Require(window.layer.SoundingNotes().empty(), "no note of the tune still sounds");
  Require(window.box.prompts.size() <= 1, "only a step that cannot be played shows a box");
  Require(!window.process.endStatus.has_value(), "the tune never ends the program");
  return 0;
}
