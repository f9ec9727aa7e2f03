// Start-up, the device and instrument lists, and the three ways to close the window.
#include <QAbstractItemView>
#include <QMenuBar>
#include <QTest>

#include "midi/result_codes.h"
#include "runtime/checked_int.h"
#include "support/window_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using testing_support::WindowTest;

class StartupTest : public WindowTest {};

// The mapper and two ports make three entries, the mapper first, so start-up opens id -1.
TEST_F(StartupTest, OpensTheMapperSendsInstrumentZeroAndSetsTheBars) {
  layer.devices = {{"端口 A"}, {"端口 B"}};
  auto& form = Start();
  EXPECT_EQ(layer.DeviceCalls(), Strings{"open -1"});
  // Bank select (controller 0, value 0) has to go out before program change 0, and nothing else
  // may be sent.
  EXPECT_EQ(layer.Sent(), (Strings{"B0 00 00", "C0 00"}));
  EXPECT_TRUE(box.prompts.empty());
  EXPECT_EQ(form.ComDevies->ListCount(), 3);
  EXPECT_EQ(form.ComDevies->currentText(), QStringLiteral("内置合成器"));
  EXPECT_EQ(form.ComSounds->ListCount(), 128);
  EXPECT_EQ(form.ComSounds->ListIndex(), 0);
  const window::PlayerState& s = form.state;
  EXPECT_EQ((std::vector<int>{s.BaseNote, s.Velocity, s.Retrigger, s.LastMouseKey,
                              s.LastKeyboardKey, s.CurrentKeyboardKey}),
            (std::vector<int>{36, 127, runtime::False, 0, 0, 0}));
  EXPECT_EQ(form.Label2->text(), QStringLiteral("C"));
  for (int16_t key = 0; key < 65; ++key) {
    EXPECT_EQ(form.Picture1->GetDragMode(key), toolkit::KeyRectangles::DragMode::Automatic);
  }
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_FALSE(form.Timer2.Enabled());
  EXPECT_TRUE(form.form.isVisible());
}

TEST_F(StartupTest, WithoutTheMapperTheFirstDeviceThatAnswersIsOpened) {
  layer.mapper.reset();
  // The false makes port 0 fail its capability query, so it is left out and entry 0 carries device
  // id 1.
  layer.devices = {{"坏端口", false}, {"端口 B"}};
  auto& form = Start();
  EXPECT_EQ(form.ComDevies->ItemData(0), 1);
  EXPECT_EQ(layer.DeviceCalls(), Strings{"open 1"});
}

TEST_F(StartupTest, AFailingOpenShowsItsBoxAndThenOneBoxPerMessage) {
  // A refused open leaves the layer without an open handle, so it turns down the bank select and
  // the program change too, with kInvalidHandle: three boxes in all, and the program runs on.
  layer.fail.open = midi::kNoAudioOutput;
  Start();
  const std::string noAudio(*midi::ResultText(midi::kNoAudioOutput));
  const std::string noDevice(*midi::ResultText(midi::kInvalidHandle));
  EXPECT_EQ(box.prompts, (Strings{noAudio, noDevice, noDevice}));
  EXPECT_FALSE(process.endStatus.has_value());
}

TEST_F(StartupTest, ChoosingADeviceReopensWithoutAnyMessage) {
  layer.devices = {{"端口 A"}, {"端口 B"}};
  auto& form = Start();
  layer.ClearLog();
  // Entry 0 is the mapper, so entry 2 stands for port 1. The whole log is compared: neither a
  // capability query nor an instrument message may follow the reopening.
  QTest::keyClick(form.ComDevies, Qt::Key_End);  // the user picks the third entry
  EXPECT_EQ(form.ComDevies->ListIndex(), 2);
  EXPECT_EQ(layer.Log(), (Strings{"close", "open 1"}));
  // Choosing the entry already chosen, from the drop-down, opens it again.
  form.ComDevies->showPopup();
  // The log was not cleared in between, so the first close and open are still in the expected
  // list.
  QTest::keyClick(form.ComDevies->view(), Qt::Key_Return);
  EXPECT_EQ(layer.DeviceCalls(), (Strings{"close", "open 1", "close", "open 1"}));
}

TEST_F(StartupTest, ChoosingAnInstrumentSendsBankSelectThenProgramChange) {
  auto& form = Start();
  layer.ClearLog();
  // The list index is the program number itself: entry 9 becomes C0 09.
  form.ComSounds->SetListIndex(9);
  EXPECT_EQ(layer.Sent(), (Strings{"B0 00 00", "C0 09"}));
}

TEST_F(StartupTest, AnInstrumentPastTheLastProgramSendsNothing) {
  // 130 lines make index 128 selectable although MIDI programs stop at 127. The refusal is one box
  // that counts from one, hence item 129, and the program goes on.
  WriteInstruments(130);
  auto& form = Start();
  layer.ClearLog();
  form.ComSounds->SetListIndex(128);
  EXPECT_TRUE(layer.Sent().empty());
  ASSERT_EQ(box.prompts.size(), 1u);
  EXPECT_NE(box.prompts[0].find("第 129 项"), std::string::npos);
  EXPECT_FALSE(process.endStatus.has_value());
}

TEST_F(StartupTest, EveryCloseClosesTheDeviceAndEndsWithoutANoteOff) {
  const std::vector<std::function<void(window::Form1&)>> closes{
      [](window::Form1& form) { QTest::mouseClick(form.Command1, Qt::LeftButton); },
      [](window::Form1& form) { form.mnu_Close->trigger(); },
      [](window::Form1& form) { form.form.close(); },  // the title bar's close
  };
  // Clearing the log drops start-up's calls but not the layer's open handle, so the close is still
  // accepted. Resetting the status keeps an earlier round's 0 from passing for this one, and the
  // exact log match would expose a note-off.
  for (const auto& close : closes) {
    auto& form = Start();
    layer.ClearLog();
    process.endStatus.reset();
    close(form);
    EXPECT_EQ(layer.Log(), Strings{"close"});
    EXPECT_EQ(process.endStatus, 0);
    EXPECT_EQ(form.midiOut.hMidiOut, 0u);
  }
}

TEST_F(StartupTest, TheFileMenuHoldsOnlyClose) {
  auto& form = Start();
  const auto menus = form.form.menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("文件"));
  const auto items = menus[0]->menu()->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), QStringLiteral("关闭"));
  EXPECT_TRUE(items[0]->shortcut().isEmpty());
}

// GoogleTest builds the test's name from `name`, so it may hold only letters, digits and
// underscores.
struct InstrumentFileCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
};

class LoadInstrumentsTest : public WindowTest,
                            public testing::WithParamInterface<InstrumentFileCase> {};

TEST_P(LoadInstrumentsTest, OneEntryALine) {
  WriteFile("genmidi.txt", GetParam().bytes);
  auto& form = Start();
  Strings entries;
  for (int i = 0; i < form.ComSounds->count(); ++i) {
    entries.push_back(form.ComSounds->itemText(i).toStdString());
  }
  EXPECT_EQ(entries, GetParam().entries);
}

// The last line gets its end too: Lines(2, "\r\n") is "i0\r\ni1\r\n".
std::string Lines(int count, const std::string& end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "i" + std::to_string(i) + end;
  return text;
}

Strings Names(int count) {
  Strings names;
  for (int i = 0; i < count; ++i) names.push_back("i" + std::to_string(i));
  return names;
}

// A line end closes a line and does not open another, so 128 ended lines give 128 entries and one
// more CR LF gives an empty 129th. CR LF counts as one end, as does a CR or LF alone, and spaces
// and tabs are kept.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadInstrumentsTest,
    testing::Values(InstrumentFileCase{"crlf128", Lines(128, "\r\n"), Names(128)},
                    InstrumentFileCase{"extraLineEnd", Lines(128, "\r\n") + "\r\n",
                                       [] {
                                         auto n = Names(128);
                                         n.emplace_back("");
                                         return n;
                                       }()},
                    InstrumentFileCase{"noFinalLineEnd", "钢琴\r\n风琴", {"钢琴", "风琴"}},
                    InstrumentFileCase{"emptyMiddleLine", "a\r\n\r\nc\r\n", {"a", "", "c"}},
                    InstrumentFileCase{"crAlone", "a\rb\r", {"a", "b"}},
                    InstrumentFileCase{"lineFeedsAlone", "a\nb\n", {"a", "b"}},
                    InstrumentFileCase{"untrimmed", "  a \t\r\n", {"  a \t"}}),
    [](const auto& info) { return std::string(info.param.name); });

class StartupFailureTest : public WindowTest {};

TEST_F(StartupFailureTest, AMissingOrEmptyInstrumentListEndsTheProgramBeforeTheWindowShows) {
  // First without the file, then with one of zero bytes. The first box names the file; the second
  // says there is no item 0, since an empty list loads but has nothing to select.
  for (const bool missing : {true, false}) {
    if (missing) {
      std::filesystem::remove(folder / "genmidi.txt");
    } else {
      WriteFile("genmidi.txt", "");
    }
    box.prompts.clear();
    auto& form = Start();
    EXPECT_EQ(process.endStatus, 1);
    ASSERT_EQ(box.prompts.size(), 1u);
    EXPECT_NE(box.prompts[0].find(missing ? "genmidi.txt" : "列表中没有第 0 项"), std::string::npos)
        << box.prompts[0];
    EXPECT_FALSE(form.form.isVisible());
    // Nothing runs after the end: not even a tick.
    layer.ClearLog();
    // The test carries on after the recorded end, so the form itself has to ignore the timer.
    form.Timer1.Fire();
    EXPECT_TRUE(layer.Log().empty());
  }
}

TEST_F(StartupFailureTest, AnEmptyDeviceListEndsTheProgram) {
  // With no ports configured either, there is no device to select, and the instruments are loaded
  // only after that selection.
  layer.mapper.reset();
  auto& form = Start();
  EXPECT_EQ(process.endStatus, 1);
  EXPECT_EQ(form.ComSounds->count(), 0);  // start-up stopped at the device selection
}

}  // namespace
