/*
 * Drives a MidiOut against a recording output layer and a recording message box, so no MIDI device
 * is needed: the layer logs the calls it gets and can be told to refuse them, and the box keeps
 * its prompts. The tests cover how messages are packed, how errors turn into boxes, how opening
 * and closing depend on the current handle, and how the device list is filled.
 */
#include "midi/midi_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/result_codes.h"
#include "runtime/checked_int.h"
#include "runtime/runtime_failure.h"
#include "support/recording_message_box.h"
#include "support/recording_output_layer.h"

namespace {

using Strings = std::vector<std::string>;

// A plain list that keeps what FillDeviceList puts into it.
class FakeList : public toolkit::ItemList {
 public:
  void Clear() override { entries.clear(); }
  void AddItem(const std::string& text) override { entries.push_back({text, 0}); }
  [[nodiscard]] int16_t NewIndex() const override {
    return static_cast<int16_t>(entries.size() - 1);
  }
  [[nodiscard]] int32_t ItemData(int16_t index) const override { return entries.at(index).data; }
  void SetItemData(int16_t index, int32_t data) override { entries.at(index).data = data; }

  struct Entry {
    std::string text;
    int32_t data;
  };
  std::vector<Entry> entries;
};

class MidiOutTest : public testing::Test {
 protected:
  void Open() {
    out.OpenDevice(-1);
    layer.ClearLog();
  }

  testing_support::RecordingOutputLayer layer;
  testing_support::RecordingMessageBox box;
  // Declared after the layer and the box because it is built on both and must be destroyed before
  // them.
  midi::MidiOut out{layer, box};
};

TEST_F(MidiOutTest, PacksStatusPlusData1Times256PlusData2Times65536) {
  Open();
  out.NoteOn(0, 60, 100);
  out.NoteOff(0, 60);
  out.ProgramChange(0, 0, 9);
  out.NoteOn(0, 60, 0);
  // The first word is 0x90 + 60 * 256 + 100 * 65536 = 0x00643C90. One ProgramChange yields two
  // words, the bank select and then the program change, and a note-on at velocity 0 stays a
  // note-on.
  EXPECT_EQ(layer.RawMessages(),
            (std::vector<uint32_t>{0x00643C90, 0x00003C80, 0x000000B0, 0x000009C0, 0x00003C90}));
  EXPECT_EQ(layer.Sent(), (Strings{"90 3C 64", "80 3C 00", "B0 00 00", "C0 09", "90 3C 00"}));
  EXPECT_TRUE(box.prompts.empty());
}

TEST_F(MidiOutTest, Data1AbovePlus127OverflowsBeforeAnythingIsSent) {
  Open();
  // 127 * 256 = 32512 fits a signed 16-bit integer and 128 * 256 = 32768 does not, so the limit
  // falls between these two notes.
  out.NoteOn(0, 127, 1);
  EXPECT_EQ(layer.Sent(), Strings{"90 7F 01"});
  EXPECT_THROW(out.NoteOn(0, 128, 1), runtime::RuntimeFailure);
  // A program of 128 or more: the bank select has gone out, the program change overflows.
  EXPECT_THROW(out.ProgramChange(0, 0, 128), runtime::RuntimeFailure);
  EXPECT_EQ(layer.Sent(), (Strings{"90 7F 01", "B0 00 00"}));
}

TEST_F(MidiOutTest, WithNoDeviceOpenEveryMessageShowsItsOwnBox) {
  out.ProgramChange(0, 0, 9);
  out.NoteOff(0, 60);
  // ProgramChange goes on to its second message after the first is refused, hence three refusals
  // from two calls.
  EXPECT_EQ(layer.Log(), (Strings{"send B0 00 00 refused", "text 5", "send C0 09 refused", "text 5",
                                  "send 80 3C 00 refused", "text 5"}));
  const std::string invalidHandle(*midi::ResultText(midi::kInvalidHandle));
  EXPECT_EQ(box.prompts, (Strings(3, invalidHandle)));
}

TEST_F(MidiOutTest, OpenClosesTheOpenDeviceFirstAndAFailingCloseShowsItsBoxFirst) {
  out.OpenDevice(-1);
  out.OpenDevice(2);
  EXPECT_EQ(layer.DeviceCalls(), (Strings{"open -1", "close", "open 2"}));
  layer.ClearLog();
  layer.fail.close = midi::kNotReady;
  EXPECT_EQ(out.OpenDevice(0), runtime::True);
  // A refused close does not stop the open: the error text is fetched first, then device 0 is
  // opened and the answer is True.
  EXPECT_EQ(layer.Log(), (Strings{"close refused", "text 67", "open 0"}));
  EXPECT_EQ(box.prompts, Strings{std::string(*midi::ResultText(midi::kNotReady))});
  EXPECT_NE(out.hMidiOut, 0u);
}

TEST_F(MidiOutTest, AFailingOpenShowsOneBoxAndAnswersFalse) {
  layer.fail.open = midi::kNoSoundFont;
  EXPECT_EQ(out.OpenDevice(-1), runtime::False);
  EXPECT_EQ(out.hMidiOut, 0u);
  EXPECT_EQ(box.prompts, Strings{std::string(*midi::ResultText(midi::kNoSoundFont))});
}

TEST_F(MidiOutTest, CloseAfterCloseDoesNothing) {
  out.OpenDevice(-1);
  out.CloseDevice();
  layer.ClearLog();
  out.CloseDevice();
  EXPECT_TRUE(layer.Log().empty());
  EXPECT_EQ(out.hMidiOut, 0u);
}

TEST_F(MidiOutTest, ACodeWithoutTextShowsTheBlankBuffer) {
  out.ShowMidiError(555);
  EXPECT_EQ(box.prompts, Strings{std::string(128, ' ')});
}

TEST_F(MidiOutTest, FirstErrorOnlyShowsOneBoxButSendsEveryMessage) {
  {
    midi::MidiOut::FirstErrorOnly once(out);
    // Notes 36 to 100 are 65 refused sends with one box between them. The send after the scope has
    // a box of its own, which makes 2 boxes and 66 messages.
    for (int16_t note = 36; note <= 100; ++note) out.NoteOff(0, note);
  }
  out.NoteOff(0, 1);
  EXPECT_EQ(box.prompts.size(), 2u);
  EXPECT_EQ(layer.RawMessages().size(), 66u);
}

TEST(FillDeviceListTest, MapperFirstThenEveryDeviceThatDescribesItself) {
  testing_support::RecordingOutputLayer layer;
  testing_support::RecordingMessageBox box;
  midi::MidiOut out{layer, box};
  layer.devices = {{"端口 A"}, {"端口 B", false}, {"端口 C"}};
  FakeList list;
  list.AddItem("old");
  EXPECT_EQ(out.FillDeviceList(list), runtime::True);
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].text, "内置合成器");
  EXPECT_EQ(list.entries[2].text, "端口 C");
  // Item data holds the device number, not the position in the list: the second device is left out
  // yet still counted, so the third keeps number 2. The mapper is -1.
  EXPECT_EQ((std::vector<int32_t>{list.ItemData(0), list.ItemData(1), list.ItemData(2)}),
            (std::vector<int32_t>{-1, 0, 2}));
  EXPECT_TRUE(box.prompts.empty());
}

TEST(FillDeviceListTest, NothingDescribedGivesAnEmptyListAndFalse) {
  testing_support::RecordingOutputLayer layer;
  testing_support::RecordingMessageBox box;
  midi::MidiOut out{layer, box};
  layer.mapper.reset();
  FakeList list;
  EXPECT_EQ(out.FillDeviceList(list), runtime::False);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(layer.Log(), (Strings{"caps -1 refused", "count"}));
}

TEST(ResultTextTest, EveryTextFitsTheErrorBufferAndCutsAtACharacter) {
  for (uint32_t code = 1; code < 200; ++code) {
    if (const auto text = midi::ResultText(code)) {
      EXPECT_LT(text->size(), 128u) << code;
    }
  }
  char field[8];
  // Each of these characters takes 3 bytes in UTF-8. The 8-byte field keeps one byte for the
  // terminator, so two characters fit in 6 bytes and a third would need 9.
  midi::CopyText("内置合成器", field, sizeof field);
  EXPECT_STREQ(field, "内置");
}

}  // namespace
