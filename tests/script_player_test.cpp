// The script player, stepped by hand on the real window.
#include <QTest>

#include "midi/result_codes.h"
#include "runtime/checked_int.h"
#include "support/open_files.h"
#include "support/window_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using testing_support::OpenInThisProcess;
using testing_support::WindowTest;

// Joins lists in order, so that a step's notes and the mute strip after them can be compared with
// a single TakeSent.
Strings Concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ScriptPlayerTest : public WindowTest {
 protected:
  void SetUp() override {
    Start();
    Poll();  // the left button is up: Retrigger True
    // Drops what start-up sent, so a test's first TakeSent holds only its own messages.
    TakeSent();
  }
  // The click sends the bank and program but sounds no note; each Step after it plays one line of
  // the script.
  void Play(const std::string& script) {
    WriteFile("haap.txt", script);
    QTest::mouseClick(form().Command2, Qt::LeftButton);
  }
  // Needs both signs, so EXPECT_FALSE(Playing()) already passes when one is gone. Tests that
  // depend on the button coming back check it separately.
  bool Playing() { return form().Timer2.Enabled() && !form().Command2->isEnabled(); }
  std::filesystem::path Script() const { return folder / "haap.txt"; }
};

TEST_F(ScriptPlayerTest, FourLinesRightAfterStartUp) {
  Play("0\r\n12\r\n100\r\nEnd\r\n");
  EXPECT_EQ(TakeSent(), (Strings{"B0 00 00", "C0 09"}));
  EXPECT_EQ(form().state.BaseNote, 32);
  EXPECT_EQ(form().Label2->text(), QStringLiteral("G#"));
  EXPECT_EQ(form().ComSounds->ListIndex(), 9);
  EXPECT_EQ(layer.DeviceCalls(), Strings{"open -1"});  // entry 0 was already chosen
  EXPECT_TRUE(Playing());
  // The script stays open while the tune plays and is closed when it ends, as the last check
  // shows.
  EXPECT_TRUE(OpenInThisProcess(Script()));
  Step();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(32), NoteOn(39), NoteOff(39), NoteOn(63)}));
  Step();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(63), NoteOn(51), NoteOff(51), NoteOn(75)}));
  Step();
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(form().state.Retrigger, runtime::True);
  Step();
  EXPECT_EQ(TakeSent(), NoteOffs(32, 96));
  EXPECT_FALSE(form().Timer2.Enabled());
  EXPECT_TRUE(form().Command2->isEnabled());
  // 12 + 31, the last key struck: the mute strip does not reset it.
  EXPECT_EQ(form().state.LastMouseKey, 43);
  EXPECT_TRUE(box.prompts.empty());
  EXPECT_FALSE(OpenInThisProcess(Script()));
}

struct LineCase {
  const char* line;
  std::vector<int> keys;  // sounded, lower first; empty for a hold step
  int heldKey = -1;       // a key the button is pressed on and held before the step
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class StepLineTest : public ScriptPlayerTest, public testing::WithParamInterface<LineCase> {};

// With last key 0, the line "1 2" reads as 12 and expects note-off 32, note-on 51, note-off 51,
// note-on 75.
TEST_P(StepLineTest, KeysOfOneLine) {
  Play(std::string(GetParam().line) + "\r\nEnd\r\n");
  if (GetParam().heldKey >= 0) {
    PressKey(GetParam().heldKey);
    Poll();  // the button is down: Retrigger False
  }
  TakeSent();
  // Has to be read before the step, which moves it on; the step's first note-off is for this key.
  const int last = form().state.LastMouseKey;
  Step();
  Strings expected;
  int before = last;
  for (const int key : GetParam().keys) {
    expected.push_back(NoteOff(32 + before));
    expected.push_back(NoteOn(32 + key));
    before = key;
  }
  EXPECT_EQ(TakeSent(), expected) << GetParam().line;
  EXPECT_TRUE(Playing()) << GetParam().line;
  EXPECT_TRUE(box.prompts.empty());
}

// -7 and 33 are the ends of the range: they reach key 0 and key 64. 99.5 rounds to 100 and so
// holds too. Text without a number counts as 0 and strikes 7 and 31, and so do "end", "END" and
// "End\t", because only End with spaces around it ends the tune.
INSTANTIATE_TEST_SUITE_P(Lines, StepLineTest,
                         testing::Values(LineCase{"-7", {0, 24}}, LineCase{"33", {40, 64}},
                                         LineCase{"99.5", {}}, LineCase{"100", {}},
                                         LineCase{"1 2", {19, 43}}, LineCase{"24 apples", {31, 55}},
                                         LineCase{"end", {7, 31}}, LineCase{"END", {7, 31}},
                                         LineCase{"End\t", {7, 31}}, LineCase{"", {7, 31}},
                                         LineCase{"la", {7, 31}},
                                         // the lower key is the key held: only the upper sounds
                                         LineCase{"0", {31}, 7}));

TEST_F(ScriptPlayerTest, EndWithSpacesEndsAndOnlyEndGivesTheMuteStrip) {
  for (const char* script : {"End\r\n", "   End  \r\nignored\r\n"}) {
    Play(script);
    TakeSent();
    Step();
    EXPECT_EQ(TakeSent(), NoteOffs(32, 96)) << script;
    EXPECT_FALSE(Playing());
  }
}

TEST_F(ScriptPlayerTest, AStepTwentyFourAboveStrikesItsLowerKeyAgain) {
  Play("0\r\n24\r\nEnd\r\n");
  Step();
  TakeSent();
  Step();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(63), NoteOn(63), NoteOff(63), NoteOn(87)}));
}

TEST_F(ScriptPlayerTest, ASecondPerformanceStartsFromTheFirstLine) {
  Play("5\r\nEnd\r\n");
  Step();
  Step();
  TakeSent();
  QTest::mouseClick(form().Command2, Qt::LeftButton);
  TakeSent();
  Step();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(32 + 36), NoteOn(44), NoteOff(44), NoteOn(68)}));
}

TEST_F(ScriptPlayerTest, AMissingScriptSaysSoAndChangesNothing) {
  // A start sets BaseNote to 32, so finding 40 afterwards shows that this one stopped before it
  // changed anything.
  form().HScroll1->SetValue(40);
  TakeSent();
  QTest::mouseClick(form().Command2, Qt::LeftButton);
  ASSERT_EQ(box.prompts.size(), 1u);
  EXPECT_NE(box.prompts[0].find((folder / "haap.txt").string()), std::string::npos);
  EXPECT_NE(box.prompts[0].find("文件不存在"), std::string::npos);
  EXPECT_FALSE(Playing());
  EXPECT_TRUE(form().Command2->isEnabled());
  EXPECT_EQ(form().state.BaseNote, 40);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_FALSE(process.endStatus.has_value());
}

TEST_F(ScriptPlayerTest, FewerThanTenInstrumentsStopsTheStartBeforeAnythingChanges) {
  form().ComSounds->Clear();
  // The start chooses entry 9, which a list with entries 0 to 8 does not have. The box names the
  // count found.
  for (int i = 0; i < 9; ++i) form().ComSounds->AddItem("x");
  Play("0\r\nEnd\r\n");
  ASSERT_EQ(box.prompts.size(), 1u);
  EXPECT_NE(box.prompts[0].find('9'), std::string::npos);
  EXPECT_FALSE(Playing());
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(form().state.BaseNote, 36);
  EXPECT_FALSE(OpenInThisProcess(Script()));
}

TEST_F(ScriptPlayerTest, TheEndOfTheFileEndsTheTuneQuietly) {
  // There is no End line: the third step finds the end of the file and does what End does, without
  // a box.
  Play("3\r\n4");
  Step();
  Step();
  TakeSent();
  Step();
  EXPECT_EQ(TakeSent(), NoteOffs(32, 96));
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(OpenInThisProcess(Script()));
  EXPECT_TRUE(box.prompts.empty());
  EXPECT_FALSE(process.endStatus.has_value());
}

struct BadStepCase {
  const char* line;
  std::vector<int> soundedFirst;  // keys that sound before the step fails
};

void PrintTo(const BadStepCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class BadStepTest : public ScriptPlayerTest, public testing::WithParamInterface<BadStepCase> {};

TEST_P(BadStepTest, EndsThePerformanceThenNamesTheLine) {
  Play(std::string("0\r\n") + GetParam().line + "\r\n0\r\nEnd\r\n");
  Step();
  TakeSent();
  Step();
  Strings sounded;
  int before = 31;
  for (const int key : GetParam().soundedFirst) {
    sounded.push_back(NoteOff(32 + before));
    sounded.push_back(NoteOn(32 + key));
    before = key;
  }
  EXPECT_EQ(TakeSent(), Concat({sounded, NoteOffs(32, 96)})) << GetParam().line;
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(OpenInThisProcess(Script()));
  ASSERT_EQ(box.prompts.size(), 1u);
  EXPECT_NE(box.prompts[0].find("第 2 行“" + std::string(GetParam().line) + "”"), std::string::npos)
      << box.prompts[0];
  EXPECT_FALSE(process.endStatus.has_value());
}

// 34 sounds its lower key 41 and then fails on 65, above the top key 64; 57 sounds 64 and fails on
// 88. 58 and -8 fail at once, with lower keys 65 and -1, as does 99.4, which rounds to 99 and not
// to the hold value. 40000 does not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(Lines, BadStepTest,
                         testing::Values(BadStepCase{"99.4", {}}, BadStepCase{"34", {41}},
                                         BadStepCase{"57", {64}}, BadStepCase{"58", {}},
                                         BadStepCase{"-8", {}}, BadStepCase{"40000", {}}));

enum class Failing { FromTheSecondStep, NoDeviceOpen };

struct FailingCase {
  Failing failing;
  const char* name;
};

void PrintTo(const FailingCase& c, std::ostream* out) { *out << c.name; }

class FailingDeviceTest : public ScriptPlayerTest,
                          public testing::WithParamInterface<FailingCase> {};

// However long the tune, a device that fails brings two boxes in its steps: the first failed
// message's, and the mute strip's as the performance ends after that step.
TEST_P(FailingDeviceTest, TheStepsShowTwoBoxesThenThePerformanceEndsAsAtEnd) {
  const bool noDevice = GetParam().failing == Failing::NoDeviceOpen;
  if (noDevice) form().midiOut.CloseDevice();
  Play("0\r\n12\r\n5\r\n7\r\nEnd\r\n");
  EXPECT_EQ(box.prompts.size(), noDevice ? 2u : 0u);  // the start's own: bank and program
  if (!noDevice) {
    // The first line plays normally, then sending fails from the second line on.
    Step();
    layer.fail.send = midi::kNotReady;
  }
  // Without a device the start has already shown two boxes; they must not count for the step.
  box.prompts.clear();
  const std::size_t tried = layer.RawMessages().size();
  Step();
  const std::string text(*midi::ResultText(noDevice ? midi::kInvalidHandle : midi::kNotReady));
  EXPECT_EQ(box.prompts, (Strings{text, text}));
  EXPECT_EQ(layer.RawMessages().size() - tried, 4u + 65u);  // every message was still tried
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(OpenInThisProcess(Script()));
  // The performance is over, so a further step sends nothing and shows no box.
  Step();
  EXPECT_EQ(layer.RawMessages().size() - tried, 4u + 65u);
  EXPECT_EQ(box.prompts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Failing, FailingDeviceTest,
                         testing::Values(FailingCase{Failing::FromTheSecondStep,
                                                     "FromTheSecondStep"},
                                         FailingCase{Failing::NoDeviceOpen, "NoDeviceOpen"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScriptPlayerTest, TheMouseSharesTheScriptsVoice) {
  Play("0\r\n0\r\nEnd\r\n");
  Step();
  TakeSent();
  // The press takes over the voice from the script: note 63 off, 82 on. The release sends nothing,
  // so the next step first switches 82 off before it strikes 39.
  PressKey(50);  // the button is down while the script plays
  ReleaseMouse();
  Step();
  EXPECT_EQ(TakeSent(),
            (Strings{NoteOff(63), NoteOn(82), NoteOff(82), NoteOn(39), NoteOff(39), NoteOn(63)}));
}

}  // namespace
