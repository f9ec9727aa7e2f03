/*
 * Sits between the window and the synthesizer as a tap on the wire: ShortMsg fills one growing
 * list, which a test reads through Sends while the run goes on.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "midi/output_layer.h"

namespace testing_support {

// Hands every call on to the layer underneath, unchanged, and notes each short message
// with the layer's answer to it.
class ObservedLayer : public midi::OutputLayer {
 public:
  struct Send {
    uint32_t message;
    uint32_t answer;
  };

  explicit ObservedLayer(midi::OutputLayer& layer) : layer_(layer) {}

  uint32_t GetNumDevs() override { return layer_.GetNumDevs(); }
  uint32_t GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps, uint32_t size) override {
    return layer_.GetDevCaps(deviceId, caps, size);
  }
  uint32_t Open(uint32_t* handle, uint32_t deviceId) override {
    return layer_.Open(handle, deviceId);
  }
  uint32_t Close(uint32_t handle) override { return layer_.Close(handle); }
  uint32_t ShortMsg(uint32_t handle, uint32_t message) override {
    const uint32_t answer = layer_.ShortMsg(handle, message);
    // Refused messages are kept too, so a reader must check the answer: the stuck-notes test skips
    // those with a nonzero one.
    sends_.push_back({message, answer});
    return answer;
  }
  uint32_t GetErrorText(uint32_t code, char* text, uint32_t size) override {
    return layer_.GetErrorText(code, text, size);
  }

  // The live list in sending order, never cleared, so a reader can resume from a saved index; the
  // next ShortMsg may invalidate iterators.
  [[nodiscard]] const std::vector<Send>& Sends() const { return sends_; }

 private:
  // Not owned: the layer must outlive this object.
  midi::OutputLayer& layer_;
  std::vector<Send> sends_;
};

}  // namespace testing_support
