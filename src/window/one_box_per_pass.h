#pragma once

#include <string_view>

#include "toolkit/message_box.h"

namespace window {

// The boxes of MidiOut's errors, on their way to the real box. Within a pass, such as the
// mute strip's 65 note-offs to a missing device, only the first error shows its box; every
// send of the pass still goes ahead. A pass begun inside another is part of it. Outside a
// pass every error shows its box.
class OneBoxPerPass : public toolkit::MessageBox {
 public:
  explicit OneBoxPerPass(toolkit::MessageBox& box) : box_(box) {}
  void Show(std::string_view prompt) override;

  // A pass, for as long as it lives.
  class Pass {
   public:
    explicit Pass(OneBoxPerPass& boxes);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // Whether an error came during this pass, its box shown or not.
    [[nodiscard]] bool Failed() const { return boxes_.errors_ != errorsBefore_; }

   private:
    OneBoxPerPass& boxes_;
    long errorsBefore_;
  };

 private:
  toolkit::MessageBox& box_;
  int passes_ = 0;  // how deep the passes now going on are nested
  bool shownInPass_ = false;
  long errors_ = 0;
};

}  // namespace window
