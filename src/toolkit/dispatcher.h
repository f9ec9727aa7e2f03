#pragma once

#include <utility>

#include "runtime/runtime_failure.h"
#include "toolkit/message_box.h"
#include "toolkit/process.h"

namespace toolkit {

// Runs the window's event handlers, one at a time and each to its end.
//
// An event that comes from the user starts at the top; a handler raised by a write from
// code (a list selection, a scroll-bar value) runs inside that write, as part of the
// handler that wrote. A run-time failure ends the whole top-level event: its message is
// shown, the program ends, and no handler runs after it.
class Dispatcher {
 public:
  Dispatcher(MessageBox& box, Process& process) : box_(box), process_(process) {}

  template <typename Handler>
  void Raise(Handler&& handler) {
    if (ended_) return;
    if (depth_ > 0) {
      std::forward<Handler>(handler)();
      return;
    }
    RunAtTop(std::forward<Handler>(handler));
  }

  // Ends the program: the event loop stops and no further handler runs.
  void EndProgram(int status);
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  template <typename Handler>
  void RunAtTop(Handler&& handler) {
    ++depth_;
    try {
      std::forward<Handler>(handler)();
    } catch (const runtime::RuntimeFailure& failure) {
      --depth_;
      Fail(failure);
      return;
    }
    --depth_;
  }

  void Fail(const runtime::RuntimeFailure& failure);

  MessageBox& box_;
  Process& process_;
  int depth_ = 0;
  bool ended_ = false;
};

}  // namespace toolkit
