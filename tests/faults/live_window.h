#pragma once

#include <QPoint>
#include <memory>
#include <string>

#include "midi/output_layer.h"
#include "support/recording_message_box.h"
#include "support/recording_process.h"
#include "support/scratch_folder.h"
#include "toolkit/qt_key_state.h"
#include "window/form1.h"

namespace testing_support {

// The real window on the offscreen platform over whatever output layer it is given, real or
// not, with recorded message boxes, timers stepped by hand, and its data files, 128
// instruments and the tune, in a folder of its own.
class LiveWindow {
 public:
  LiveWindow(midi::OutputLayer& output, const std::string& tune);

  window::Form1& form() { return *form_; }

  // Chooses an entry of the device or instrument list through its popup, as the user does.
  void ChooseDevice(int entry) { Choose(*form_->ComDevies, entry); }
  void ChooseInstrument(int entry) { Choose(*form_->ComSounds, entry); }
  // Clicks the performance button; Step plays one line.
  void StartPerformance();
  void Step() { form_->Timer2.Fire(); }
  [[nodiscard]] bool Playing() const;
  // A point of the keyboard widget, as fractions of its width and height.
  [[nodiscard]] QPoint KeyboardPoint(double across, double down) const;
  // Presses the button at the left of the keyboard, sweeps over every key and lets go.
  void Sweep();
  // One mouse move over the mute strip, with no button held. Each pass ends a pixel from the
  // last one, since Qt drops a move to where the pointer already is.
  void PassOverStrip();

  RecordingMessageBox box;

 private:
  static void Choose(toolkit::DropDownList& list, int entry);

  RecordingProcess process_;
  toolkit::QtKeyState keys_;
  ScratchFolder folder_;
  std::unique_ptr<window::Form1> form_;  // declared last, so it goes before its folder
  int passes_ = 0;
};

// A tune of `steps` sounding lines, each a key of the keyboard, and its end.
std::string Tune(int steps);

}  // namespace testing_support
