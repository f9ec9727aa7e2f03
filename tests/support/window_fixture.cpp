#include "support/window_fixture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include "support/hex.h"
#include "toolkit/twips.h"
#include "window/key_geometry.h"

namespace testing_support {

WindowTest::WindowTest() { WriteInstruments(128); }

// The application remembers the buttons and the pointer from one test to the next: a test
// that ends with the button held would leave the next one polling a pressed button.
WindowTest::~WindowTest() {
  if (form_ && (QGuiApplication::mouseButtons() & Qt::LeftButton)) ReleaseMouse();
}

void WindowTest::WriteFile(const std::string& name, const std::string& bytes) {
  scratch.Write(name, bytes);
}

void WindowTest::WriteInstruments(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "乐器 " + std::to_string(i) + "\r\n";
  WriteFile("genmidi.txt", text);
}

window::Form1& WindowTest::Start() {
  form_ = std::make_unique<window::Form1>(window::Form1::Platform{
      layer, *messageBox, keys, process, folder, toolkit::Timer::Clock::Manual});
  form_->Show();
  if (form_->form.isVisible()) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_->form));
  }
  return *form_;
}

QPoint WindowTest::KeyCentre(int key) const {
  const window::KeyRect rect = window::KeyGeometry(key);
  // A point low on a white key stays clear of the black keys beside it.
  const int y = rect.black ? rect.top + rect.height / 2 : rect.top + rect.height * 7 / 8;
  const QPoint client(toolkit::ToPixels(rect.left + rect.width / 2), toolkit::ToPixels(y));
  return form_->Picture1->mapFrom(form_->form.Client(), client);
}

void WindowTest::PressKey(int key) {
  pointer_ = KeyCentre(key);
  QTest::mousePress(form_->Picture1, Qt::LeftButton, {}, pointer_);
}

void WindowTest::MoveToKey(int key) {
  pointer_ = KeyCentre(key);
  QTest::mouseMove(form_->Picture1, pointer_);
}

void WindowTest::ReleaseMouse() {
  QTest::mouseRelease(form_->Picture1, Qt::LeftButton, {}, pointer_);
}

void WindowTest::MoveOverStrip() {
  // A move to where the pointer already is would be no movement at all.
  QPoint to = form_->Label1->rect().center();
  if (form_->Label1->mapToGlobal(to) == QCursor::pos()) to += QPoint(1, 0);
  QTest::mouseMove(form_->Label1, to);
}

std::vector<std::string> WindowTest::TakeSent() {
  const auto sent = layer.Sent();
  std::vector<std::string> taken(sent.begin() + static_cast<std::ptrdiff_t>(taken_), sent.end());
  taken_ = sent.size();
  return taken;
}

std::vector<std::string> WindowTest::NoteOffs(int from, int to) {
  std::vector<std::string> offs;
  for (int note = from; note <= to; ++note) offs.push_back(NoteOff(note));
  return offs;
}

std::string WindowTest::NoteOn(int note, int velocity) {
  return "90 " + HexByte(static_cast<uint8_t>(note)) + " " +
         HexByte(static_cast<uint8_t>(velocity));
}

std::string WindowTest::NoteOff(int note) {
  return "80 " + HexByte(static_cast<uint8_t>(note)) + " 00";
}

}  // namespace testing_support
