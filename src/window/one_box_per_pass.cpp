/*
 * Counts each error, then forwards it to the real box unless the current pass has already shown
 * one.
 */
#include "window/one_box_per_pass.h"

namespace window {

void OneBoxPerPass::Show(std::string_view prompt) {
  ++errors_;
  if (passes_ > 0) {
    if (shownInPass_) return;
    shownInPass_ = true;
  }
  box_.Show(prompt);
}

OneBoxPerPass::Pass::Pass(OneBoxPerPass& boxes) : boxes_(boxes), errorsBefore_(boxes.errors_) {
  // Only the outermost pass clears the flag, so a nested pass cannot bring a second box.
  if (boxes_.passes_++ == 0) boxes_.shownInPass_ = false;
}

OneBoxPerPass::Pass::~Pass() { --boxes_.passes_; }

}  // namespace window
