#pragma once

#include <QApplication>
#include <memory>

#include "toolkit/process.h"

namespace toolkit {

// Ends the program by stopping every running event loop; before the loop has started,
// the caller of exec() asks Ended() and returns Status().
class QtProcess : public Process {
 public:
  void End(int status) override;
  [[nodiscard]] bool Ended() const { return ended_; }
  [[nodiscard]] int Status() const { return status_; }

 private:
  bool ended_ = false;
  int status_ = 0;
};

// Makes the application. Qt aborts when its platform cannot start, above all when the
// display cannot be reached; here that prints Qt's message and ends the program with the
// failure status instead, as every other failure before the window shows does. Qt's hint
// that libxcb-cursor0 is needed is left out while that library is installed.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv);

}  // namespace toolkit
