// A message box raised while the button is held on a key. Qt gives the window no mouse event
// while a modal box blocks it, so the release of the button can be lost; the drag is over
// all the same once the button is up, and the mute strip and the keys play on. The boxes are
// the program's real modal boxes, answered with Return, and the mouse reaches the window as
// the window system's does, so Qt drops what it drops for the user.
#include <QTest>
#include <QWindow>

#include "midi/result_codes.h"
#include "support/answered_message_box.h"
#include "support/window_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using testing_support::WindowTest;

constexpr std::size_t kStartUpBoxes = 3;  // the open, then bank select and program change

// When and where the button is let go. Qt ends the press for the window once a box is up,
// so it gives the keys no release in any of these.
enum class LetGo { OverTheKeyWhileTheBoxIsUp, OutsideTheWindowWhileTheBoxIsUp, AfterTheBoxes };

struct LetGoCase {
  LetGo when;
  const char* name;
};

void PrintTo(const LetGoCase& c, std::ostream* out) { *out << c.name; }

class LostReleaseTest : public WindowTest, public testing::WithParamInterface<LetGoCase> {
 protected:
  // The device list is the default route and one port; the default route does not open, so
  // the three start-up boxes come up, and every note sent goes nowhere and brings a box.
  void SetUp() override {
    messageBox = &answered;
    layer.devices = {{"端口 A"}};
    layer.fail.open = midi::kNotReady;
    Start();
    layer.fail.open = 0;
    ASSERT_EQ(answered.prompts.size(), kStartUpBoxes);
    Poll();  // the button is up
    TakeSent();
  }

  QPoint OnKey(int key) { return form().Picture1->mapTo(&form().form, KeyCentre(key)); }
  QPoint OverStrip() { return form().Label1->mapTo(&form().form, form().Label1->rect().center()); }
  // Mouse input through the window, where Qt drops what a modal box blocks.
  void Press(QPoint at) { QTest::mousePress(Window(), Qt::LeftButton, {}, at); }
  void Release(QPoint at) { QTest::mouseRelease(Window(), Qt::LeftButton, {}, at); }
  void Move(QPoint to) { QTest::mouseMove(Window(), to); }
  // The user picks the port with the keyboard.
  void ChooseThePort() { QTest::keyClick(form().ComDevies, Qt::Key_End); }
  // The boxes shown since start-up.
  std::size_t Boxes() const { return answered.prompts.size() - kStartUpBoxes; }

  testing_support::AnsweredMessageBox answered;

 private:
  QWindow* Window() { return form().form.windowHandle(); }
};

TEST_P(LostReleaseTest, TheStripMutesAndTheNextClickSounds) {
  const LetGo when = GetParam().when;
  answered.whileOpen = [&] {
    answered.whileOpen = nullptr;  // in the first box only
    if (when == LetGo::OverTheKeyWhileTheBoxIsUp) Release(OnKey(3));
    if (when == LetGo::OutsideTheWindowWhileTheBoxIsUp) Release(QPoint(-40, -40));
  };
  Press(OnKey(3));
  EXPECT_EQ(Boxes(), 2u);  // the note-off's and the note-on's
  ChooseThePort();
  if (when == LetGo::AfterTheBoxes) Release(OnKey(3));
  Move(OverStrip());
  EXPECT_EQ(TakeSent(), NoteOffs(36, 100));
  Poll();
  Press(OnKey(9));
  Release(OnKey(9));
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(36 + 3), NoteOn(36 + 9)}));
  EXPECT_EQ(Boxes(), 2u);
}

INSTANTIATE_TEST_SUITE_P(LetGo, LostReleaseTest,
                         testing::Values(LetGoCase{LetGo::OverTheKeyWhileTheBoxIsUp,
                                                   "OverTheKeyWhileTheBoxIsUp"},
                                         LetGoCase{LetGo::OutsideTheWindowWhileTheBoxIsUp,
                                                   "OutsideTheWindowWhileTheBoxIsUp"},
                                         LetGoCase{LetGo::AfterTheBoxes, "AfterTheBoxes"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
