#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_message_box.h"
#include "support/recording_output_layer.h"
#include "support/recording_process.h"
#include "support/scratch_folder.h"
#include "toolkit/qt_key_state.h"
#include "window/form1.h"

namespace testing_support {

// The real window on the offscreen platform, with the recording output layer, recorded
// message boxes, timers stepped by hand, and its data files in a folder of its own.
class WindowTest : public testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  void WriteFile(const std::string& name, const std::string& bytes);
  void WriteInstruments(int count);
  // Creates the window and raises Load; shows it unless start-up ended the program.
  window::Form1& Start();
  window::Form1& form() { return *form_; }

  // Real mouse input on the keyboard, at the centre of a key.
  QPoint KeyCentre(int key) const;
  void PressKey(int key);
  void MoveToKey(int key);
  void ReleaseMouse();
  void MoveOverStrip();
  // One tick of Timer1, or of Timer2.
  void Poll() { form_->Timer1.Fire(); }
  void Step() { form_->Timer2.Fire(); }

  // The messages sent since the last call, as "90 3C 64".
  std::vector<std::string> TakeSent();
  static std::vector<std::string> NoteOffs(int from, int to);
  static std::string NoteOn(int note, int velocity = 127);
  static std::string NoteOff(int note);

  RecordingOutputLayer layer;
  RecordingMessageBox box;
  // The box the window shows its messages in: the recorder, unless a test puts a real box
  // here before Start.
  toolkit::MessageBox* messageBox = &box;
  RecordingProcess process;
  toolkit::QtKeyState keys;
  ScratchFolder scratch;
  std::filesystem::path folder = scratch.Path();

 private:
  std::unique_ptr<window::Form1> form_;  // declared last, so it goes before its folder
  std::size_t taken_ = 0;
  QPoint pointer_;  // where the last mouse event on the keyboard was
};

}  // namespace testing_support
