#include "midi/output/audio/render_gate.h"

#include <algorithm>

namespace midi::output {

void RenderGate::Period(PeriodSource& source, int frames, float* left, float* right) noexcept {
  if (closed_.load() || (idle_ && !Resume(source)) || closed_.load()) {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
    return;
  }
  idle_ = source.Render(frames, left, right);
}

bool RenderGate::Resume(const PeriodSource& source) noexcept {
  if (!maySleep_) return source.MessageSinceIdle();
  const uint32_t wakes = wakes_.load();
  sleeping_.store(true);
  // A message before the flag was set is seen here; one after it, by Wake, which changes the
  // count, so that wait returns at once: none is missed.
  if (!source.MessageSinceIdle() && !closed_.load()) wakes_.wait(wakes);
  sleeping_.store(false);
  return true;
}

void RenderGate::Wake() noexcept {
  if (!sleeping_.load()) return;
  wakes_.fetch_add(1);
  wakes_.notify_one();
}

void RenderGate::Close() noexcept {
  closed_.store(true);
  wakes_.fetch_add(1);
  wakes_.notify_all();
}

}  // namespace midi::output
