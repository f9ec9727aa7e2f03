// A long random hand on the real window, playing the embedded synthesizer rendered offline
// between its events: the mouse pressed, moved and let go over the keyboard and the mute
// strip, the A and S keys, and Timer1's polls. At no moment do more than two notes sound, one
// for the mouse and one for the A and S keys, and after a last pass over the mute strip and
// the release time nothing sounds.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "live_window.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/short_message.h"
#include "observed_layer.h"
#include "support/offline_synth_layer.h"

namespace {

using testing_support::LiveWindow;
using testing_support::ObservedLayer;
using testing_support::OfflineSynthLayer;

constexpr unsigned kSeed = 20240611;
constexpr int kEvents = 10000;
constexpr std::size_t kFramesBetweenEvents = 128;  // about 3 ms
// A held organ pipe never dies away, so a note left on is still loud, about -20 dBFS, when
// the check comes; once released, its reverberation has died below -100 dBFS after 4 s.
constexpr int kChurchOrgan = 19;
constexpr double kReleaseSeconds = 4.0;
constexpr double kCheckSeconds = 0.5;
constexpr float kSilence = 1e-5F;
constexpr std::size_t kVoices = 2;  // the mouse's and the A and S keys'

enum class Action { Press, Move, Release, OverStrip, KeyDown, KeyUp, Poll };
constexpr int kActions = 7;

// Plays the window at random: each Act is one real event, as Qt delivers it. A press
// comes only while the button is up and a release only while it is down, as with a mouse.
class RandomHand {
 public:
  RandomHand(LiveWindow& window, unsigned seed) : window_(window), random_(seed) {}

  void Act() {
    switch (static_cast<Action>(Pick(kActions))) {
      case Action::Press:
        return buttonDown_ ? Move() : Press();
      case Action::Move:
        return Move();
      case Action::Release:
        return buttonDown_ ? Release() : Move();
      case Action::OverStrip:
        return QTest::mouseMove(window_.form().Label1, StripPoint());
      case Action::KeyDown:
        return QTest::keyPress(&window_.form().form, Key());
      case Action::KeyUp:
        return QTest::keyRelease(&window_.form().form, Key());
      case Action::Poll:
        return window_.form().Timer1.Fire();
    }
  }

  // Lets go of the button and both keys.
  void LetGo() {
    if (buttonDown_) Release();
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_S}) QTest::keyRelease(&window_.form().form, key);
  }

 private:
  int Pick(int count) { return std::uniform_int_distribution(0, count - 1)(random_); }
  double Fraction() { return std::uniform_real_distribution(0.0, 1.0)(random_); }
  Qt::Key Key() { return Pick(2) == 0 ? Qt::Key_A : Qt::Key_S; }
  QPoint StripPoint() {
    const QRect strip = window_.form().Label1->rect();
    return {strip.left() + Pick(strip.width()), strip.top() + Pick(strip.height())};
  }

  void Press() {
    at_ = window_.KeyboardPoint(Fraction(), Fraction());
    QTest::mousePress(window_.form().Picture1, Qt::LeftButton, {}, at_);
    buttonDown_ = true;
  }
  void Move() {
    at_ = window_.KeyboardPoint(Fraction(), Fraction());
    QTest::mouseMove(window_.form().Picture1, at_);
  }
  void Release() {
    QTest::mouseRelease(window_.form().Picture1, Qt::LeftButton, {}, at_);
    buttonDown_ = false;
  }

  LiveWindow& window_;
  std::mt19937 random_;
  bool buttonDown_ = false;
  QPoint at_;
};

// The notes that the messages the synthesizer took leave sounding, message by message: a
// note-on starts its note, a note-off or a note-on of velocity 0 ends it.
class SoundingNotes {
 public:
  void Follow(const std::vector<ObservedLayer::Send>& sends) {
    for (; followed_ < sends.size(); ++followed_) {
      if (sends[followed_].answer != 0) continue;
      const midi::WireBytes wire = midi::ToWireBytes(sends[followed_].message);
      const uint8_t kind = wire.bytes[0] & 0xF0;
      if (kind == kNoteOn && wire.bytes[2] > 0) {
        notes_.insert(wire.bytes[1]);
      } else if (kind == kNoteOff || kind == kNoteOn) {
        notes_.erase(wire.bytes[1]);
      }
      most_ = std::max(most_, notes_.size());
    }
  }
  // The most notes that sounded at one moment.
  [[nodiscard]] std::size_t Most() const { return most_; }

 private:
  static constexpr uint8_t kNoteOff = 0x80;
  static constexpr uint8_t kNoteOn = 0x90;
  std::set<uint8_t> notes_;
  std::size_t followed_ = 0;
  std::size_t most_ = 0;
};

TEST(StuckNotesTest, ARandomHandLeavesNothingSoundingAfterTheMuteStrip) {
  const auto soundFont = midi::output::FindSoundFont("/nonexistent/virelo");
  if (!soundFont) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  OfflineSynthLayer synth(*soundFont);
  ObservedLayer layer(synth);
  LiveWindow window(layer, testing_support::Tune(1));
  window.ChooseInstrument(kChurchOrgan);

  RandomHand hand(window, kSeed);
  SoundingNotes sounding;
  for (int i = 0; i < kEvents; ++i) {
    hand.Act();
    synth.Render(kFramesBetweenEvents);
    sounding.Follow(layer.Sends());
  }
  hand.LetGo();
  window.PassOverStrip();
  synth.Render(synth.Frames(kReleaseSeconds));

  EXPECT_LT(synth.Render(synth.Frames(kCheckSeconds)), kSilence) << "seed " << kSeed;
  EXPECT_LE(sounding.Most(), kVoices) << "seed " << kSeed;
  EXPECT_GT(layer.Sends().size(), static_cast<std::size_t>(kEvents)) << "the hand played";
  EXPECT_TRUE(window.box.prompts.empty()) << window.box.prompts.front();
}

}  // namespace
