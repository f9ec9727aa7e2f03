#include "support/window_fixture.h"

#include <QTest>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "toolkit/twips.h"
#include "window/key_geometry.h"

namespace testing_support {

namespace {

std::filesystem::path NewFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "virelo-window-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

std::string Hex(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

WindowTest::WindowTest() : folder(NewFolder()) { WriteInstruments(128); }

WindowTest::~WindowTest() {
  form_.reset();
  std::filesystem::remove_all(folder);
}

void WindowTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

void WindowTest::WriteInstruments(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "乐器 " + std::to_string(i) + "\r\n";
  WriteFile("genmidi.txt", text);
}

window::Form1& WindowTest::Start() {
  form_ = std::make_unique<window::Form1>(window::Form1::Platform{
      layer, box, keys, process, folder, toolkit::Timer::Clock::Manual});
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
  QTest::mouseMove(form_->Label1, form_->Label1->rect().center());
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
  return "90 " + Hex(note) + " " + Hex(velocity);
}

std::string WindowTest::NoteOff(int note) { return "80 " + Hex(note) + " 00"; }

}  // namespace testing_support
