#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "support/recording_message_box.h"
#include "support/recording_output_layer.h"
#include "support/recording_process.h"
#include "toolkit/qt_key_state.h"
#include "window/form1.h"

namespace fuzzing {

// The real window started over the data files of one input: offscreen, with the recording
// output layer, recorded boxes and end of the program, and its timers stepped by hand.
class FuzzedWindow {
 public:
  // Creates the window, raises Load and lets Qt show and paint the window, as the
  // program's start does.
  explicit FuzzedWindow(const std::filesystem::path& programFolder);
  // No event loop runs between inputs: once the window has gone, the events Qt queued for it
  // and the parts of it left to be deleted later are handled here, so that nothing piles up
  // from one input to the next.
  ~FuzzedWindow();
  FuzzedWindow(const FuzzedWindow&) = delete;
  FuzzedWindow& operator=(const FuzzedWindow&) = delete;

  window::Form1& form() { return *form_; }

  testing_support::RecordingOutputLayer layer;
  testing_support::RecordingMessageBox box;
  testing_support::RecordingProcess process;

 private:
  toolkit::QtKeyState keys_;
  std::unique_ptr<window::Form1> form_;
};

// The number of lines the program reads from a data file.
std::size_t CountLines(const std::filesystem::path& file);

}  // namespace fuzzing
