#pragma once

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

}  // namespace toolkit
