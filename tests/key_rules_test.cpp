// Playing: the scroll bars, the mouse sweep, the A and S keys and the mute strip, with real
// Qt input on the real window and every message recorded.
#include <QKeyEvent>
#include <QTest>

#include "runtime/checked_int.h"
#include "support/window_fixture.h"
#include "window/note_name.h"

namespace {

using Strings = std::vector<std::string>;
using testing_support::WindowTest;

Strings Join(std::initializer_list<Strings> parts) {
  Strings all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class PlayingTest : public WindowTest {
 protected:
  void SetUp() override {
    Start();
    TakeSent();
  }
  void PressA() { QTest::keyPress(&form().form, Qt::Key_A); }
  void ReleaseA() { QTest::keyRelease(&form().form, Qt::Key_A); }
  void PressS() { QTest::keyPress(&form().form, Qt::Key_S); }
  void ReleaseS() { QTest::keyRelease(&form().form, Qt::Key_S); }
};

TEST(NoteNameTest, TwelveNamesAndNothingElse) {
  const Strings names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  for (int16_t i = 0; i < 12; ++i) EXPECT_EQ(window::NoteName(i), names[i]);
  EXPECT_EQ(window::NoteName(12), "");
  EXPECT_EQ(window::NoteName(-1), "");
}

TEST_F(PlayingTest, HScroll1TransposesKeyZeroAndKey64) {
  struct Case {
    int16_t base;
    const char* name;
  };
  for (const Case c : {Case{0, "C"}, Case{37, "C#"}, Case{47, "B"}, Case{63, "D#"}}) {
    form().HScroll1->SetValue(c.base);
    EXPECT_EQ(form().Label2->text().toStdString(), c.name);
    EXPECT_TRUE(TakeSent().empty());  // moving the bar sends nothing
    Poll();
    PressKey(0);
    MoveToKey(64);
    ReleaseMouse();
    const Strings sent = TakeSent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], NoteOn(c.base));
    EXPECT_EQ(sent[3], NoteOn(c.base + 64));
  }
}

TEST_F(PlayingTest, HScroll2SetsTheVelocityOfLaterNoteOns) {
  form().HScroll2->SetValue(0);
  Poll();
  PressKey(3);
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(39, 0)}));
}

TEST_F(PlayingTest, APressOnKeyZeroBeforeTheFirstTickIsSilent) {
  PressKey(0);
  Poll();  // the button is down: the press stays silent
  MoveToKey(0);
  ReleaseMouse();
  EXPECT_TRUE(TakeSent().empty());
  Poll();  // button up
  PressKey(0);
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(36)}));
}

TEST_F(PlayingTest, ASweepSoundsEachKeyEnteredOnceAndTheReleaseSendsNothing) {
  Poll();
  PressKey(5);
  for (int i = 0; i < 10; ++i) MoveToKey(5);  // holding still: nothing more
  Poll();
  MoveToKey(6);
  MoveToKey(5);
  ReleaseMouse();
  EXPECT_EQ(TakeSent(),
            (Strings{NoteOff(36), NoteOn(41), NoteOff(41), NoteOn(42), NoteOff(42), NoteOn(41)}));
  PressKey(5);  // before an up-tick: silent
  ReleaseMouse();
  EXPECT_TRUE(TakeSent().empty());
  Poll();
  PressKey(5);
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(41), NoteOn(41)}));
}

TEST_F(PlayingTest, SweepingOntoTheStripWithTheButtonHeldDoesNotMute) {
  Poll();
  PressKey(10);
  QTest::mouseMove(
      form().Picture1,
      form().Picture1->mapFrom(&form().form, form().Label1->mapTo(&form().form, QPoint(20, 10))));
  MoveOverStrip();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(46)}));
}

TEST_F(PlayingTest, TheMuteStripSilencesEveryKeyAtTheCurrentBaseNote) {
  MoveOverStrip();
  EXPECT_EQ(TakeSent(), NoteOffs(36, 100));
  EXPECT_EQ(form().state.LastMouseKey, 0);
}

TEST_F(PlayingTest, WithNoDeviceOneMuteStripPassShowsOneBox) {
  form().midiOut.CloseDevice();
  box.prompts.clear();
  MoveOverStrip();
  EXPECT_EQ(box.prompts.size(), 1u);
  EXPECT_EQ(layer.RawMessages().size() - 2, 65u);  // all 65 were tried, after start-up's two
  // Everything else still shows one box per failed message.
  Poll();
  PressKey(3);
  EXPECT_EQ(box.prompts.size(), 3u);
}

TEST_F(PlayingTest, ANewBaseNoteAddressesTheNoteOffToTheNewNumber) {
  Poll();
  PressKey(0);
  ReleaseMouse();
  form().HScroll1->SetValue(48);
  Poll();
  PressKey(1);
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(36), NoteOff(48), NoteOn(49)}));
}

TEST_F(PlayingTest, AWinsOverSAndReleasingALetsSSound) {
  Poll();
  PressA();
  PressS();
  Poll();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(36)}));
  Poll();  // A still held: nothing more
  ReleaseA();
  Poll();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(38)}));
  ReleaseS();
}

TEST_F(PlayingTest, APressAndReleaseBetweenTwoTicksStillSounds) {
  Poll();
  PressS();
  ReleaseS();
  Poll();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(38)}));
  Poll();  // nothing down now: the up-tick lets the next press sound again
  QTest::keyPress(&form().form, Qt::Key_S, Qt::ShiftModifier);  // a capital S is the same key
  Poll();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(38), NoteOn(38)}));
}

TEST_F(PlayingTest, AutoRepeatIsNotANewPressAndDeactivationReleases) {
  PressA();
  Poll();
  TakeSent();
  // A held key repeats as release and press pairs marked as auto-repeat; a tick between
  // the two must still find A down, or the held key would strike again.
  for (const auto type : {QEvent::KeyRelease, QEvent::KeyPress}) {
    QKeyEvent repeat(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QCoreApplication::sendEvent(&form().form, &repeat);
    Poll();
  }
  EXPECT_TRUE(TakeSent().empty());
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &deactivate);
  Poll();  // A counts as released now, so this is an up-tick
  EXPECT_EQ(form().state.Retrigger, runtime::True);
}

TEST_F(PlayingTest, AWhileTheButtonHoldsAKeyKeepsKeyZeroSilent) {
  Poll();
  PressKey(7);
  Poll();  // button down: Retrigger False
  PressA();
  Poll();
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36), NoteOn(43)}));
  ReleaseA();
  ReleaseMouse();
}

TEST_F(PlayingTest, AMouseNoteAndAComputerKeyNoteSoundTogether) {
  Poll();
  PressKey(12);
  ReleaseMouse();
  Poll();
  PressS();
  Poll();
  ReleaseS();
  EXPECT_EQ(TakeSent(), Join({{NoteOff(36), NoteOn(48)}, {NoteOff(36), NoteOn(38)}}));
}

}  // namespace
