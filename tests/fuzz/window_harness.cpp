#include "fuzz/window_harness.h"

#include <QApplication>

#include "runtime/text_file.h"

// libFuzzer calls this once before the first input: the windows need one application for
// the whole run, on the offscreen platform so that no display is needed. Qt gets argument
// lists of its own, so it cannot take libFuzzer's flags away. The application is never
// destroyed: destroyed at exit, after Qt's own globals, it would crash the end of the run.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "virelo-fuzz";
  static char* argv[] = {name, nullptr};
  [[maybe_unused]] static const auto* const application = new QApplication(argc, argv);
  return 0;
}

namespace fuzzing {

FuzzedWindow::FuzzedWindow(const std::filesystem::path& programFolder)
    : form_(std::make_unique<window::Form1>(window::Form1::Platform{
          layer, box, keys_, process, programFolder, toolkit::Timer::Clock::Manual})) {
  form_->Show();
  QCoreApplication::processEvents();
}

FuzzedWindow::~FuzzedWindow() {
  form_.reset();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::size_t CountLines(const std::filesystem::path& file) {
  runtime::TextFile lines(file);
  std::size_t count = 0;
  for (; !lines.AtEnd(); ++count) lines.ReadLine();
  return count;
}

}  // namespace fuzzing
