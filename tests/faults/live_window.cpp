/*
 * Runs the real form on a given output layer, with its files in a folder of its own and its timer
 * on a manual clock, and plays the user through Qt mouse and key events.
 */
#include "live_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

namespace testing_support {
namespace {

constexpr int kInstruments = 128;
constexpr int kSweepPoints = 130;  // two moves for each of the 65 keys
// Low on the keyboard, where the white keys reach and the black ones do not.
constexpr double kWhiteKeyHeight = 0.9;

}  // namespace

LiveWindow::LiveWindow(midi::OutputLayer& output, const std::string& tune) {
  std::string instruments;
  for (int i = 0; i < kInstruments; ++i) instruments += "乐器 " + std::to_string(i) + "\r\n";
  folder_.Write("genmidi.txt", instruments);
  folder_.Write("haap.txt", tune);
  form_ = std::make_unique<window::Form1>(window::Form1::Platform{
      output, box, keys_, process_, folder_.Path(), toolkit::Timer::Clock::Manual});
  form_->Show();
  // A constructor cannot use the ASSERT macros, which return a value, so the failure is recorded
  // and the test goes on.
  if (!QTest::qWaitForWindowExposed(&form_->form)) ADD_FAILURE() << "the window did not show";
}

void LiveWindow::Choose(toolkit::DropDownList& list, int entry) {
  list.showPopup();
  QAbstractItemView* view = list.view();
  // This only moves the highlight; Return then picks the entry as a user would.
  view->setCurrentIndex(view->model()->index(entry, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

void LiveWindow::StartPerformance() { QTest::mouseClick(form_->Command2, Qt::LeftButton); }

bool LiveWindow::Playing() const {
  return form_->Timer2.Enabled() && !form_->Command2->isEnabled();
}

QPoint LiveWindow::KeyboardPoint(double across, double down) const {
  const QWidget& keyboard = *form_->Picture1;
  // Fractions run from 0 to 1, and the 1 taken off keeps the far edge inside: at width 651, 0.5
  // gives 325 and 1 gives 650.
  return {static_cast<int>(across * (keyboard.width() - 1)),
          static_cast<int>(down * (keyboard.height() - 1))};
}

void LiveWindow::Sweep() {
  QTest::mousePress(form_->Picture1, Qt::LeftButton, {}, KeyboardPoint(0, kWhiteKeyHeight));
  QPoint at;
  for (int i = 1; i <= kSweepPoints; ++i) {
    at = KeyboardPoint(static_cast<double>(i) / kSweepPoints, kWhiteKeyHeight);
    QTest::mouseMove(form_->Picture1, at);
  }
  // The loop leaves the last point here, so the button goes up at the right edge.
  QTest::mouseRelease(form_->Picture1, Qt::LeftButton, {}, at);
}

void LiveWindow::PassOverStrip() {
  const QPoint centre = form_->Label1->rect().center();
  // Successive passes alternate between two neighbouring pixels, so each one really moves the
  // pointer.
  QTest::mouseMove(form_->Label1, centre + QPoint(passes_++ % 2, 0));
}

std::string Tune(int steps) {
  constexpr int kLowest = -7;  // the tune's lowest value; its keys run 31 up from it
  constexpr int kValues = 41;
  std::string tune;
  // The product is taken first: steps 0, 1, 5 and 6 give -7, 0, 28 and -6. As 7 and 41 share no
  // factor, all 41 values from -7 to 33 come up before one repeats.
  for (int i = 0; i < steps; ++i) tune += std::to_string(kLowest + i * 7 % kValues) + "\r\n";
  return tune + "End\r\n";
}

}  // namespace testing_support
