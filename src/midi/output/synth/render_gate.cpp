#include "midi/output/synth/render_gate.h"

namespace midi::output {

void RenderGate::MessageArrived() noexcept {
  messages_.fetch_add(1, std::memory_order_release);
  messages_.notify_one();
}

bool RenderGate::WouldSleep(int frames, bool heard) noexcept {
  const uint32_t messages = messages_.load(std::memory_order_acquire);
  if (heard || messages != seen_ || idleFrames_ == 0 || closed_.load()) {
    seen_ = messages;
    silentFrames_ = 0;
    return false;
  }
  silentFrames_ += frames;
  return silentFrames_ >= idleFrames_;
}

bool RenderGate::BeforePeriod(int frames, bool heard) noexcept {
  if (!WouldSleep(frames, heard)) return false;
  // A message that came after WouldSleep read the count changes it, so wait returns at
  // once: none is missed.
  messages_.wait(seen_, std::memory_order_acquire);
  return true;
}

void RenderGate::Close() noexcept {
  closed_.store(true);
  MessageArrived();
}

}  // namespace midi::output
