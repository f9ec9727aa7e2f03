#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "midi/output/synth/embedded_synth.h"
#include "midi/output_layer.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"

namespace testing_support {

// An output layer whose one device, the default route, is the embedded synthesizer without
// an audio driver, so its owner renders it. FluidSynth frees a voice only while rendering; a
// synth nobody renders runs out of voices and from then on steals one for every note.
class OfflineSynthLayer : public midi::OutputLayer {
 public:
  explicit OfflineSynthLayer(const std::filesystem::path& soundFont)
      : opened_(midi::output::EmbeddedSynth::Open(soundFont, {.audio = false})) {}

  // Renders the next `frames` frames, in short blocks and without allocating, and answers
  // the loudest sample's magnitude in them.
  float Render(std::size_t frames) {
    std::array<float, kBlockFrames> left{};
    std::array<float, kBlockFrames> right{};
    float peak = 0;
    for (std::size_t done = 0; done < frames; done += kBlockFrames) {
      const std::size_t block = std::min(kBlockFrames, frames - done);
      opened_.synth->Render(std::span(left).first(block), std::span(right).first(block));
      for (std::size_t i = 0; i < block; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
  }
  // The frames of `seconds` of sound.
  [[nodiscard]] std::size_t Frames(double seconds) const {
    return static_cast<std::size_t>(seconds * opened_.synth->Audio().sampleRate);
  }

  uint32_t GetNumDevs() override { return 0; }
  uint32_t GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps, uint32_t /*size*/) override {
    if (deviceId != midi::kMidiMapper) return midi::kBadDeviceId;
    *caps = {};
    midi::CopyText("内置合成器", caps->szPname, sizeof caps->szPname);
    return midi::kNoError;
  }
  // Like the real layer's, a send or a close is refused unless its handle is the open one.
  uint32_t Open(uint32_t* handle, uint32_t /*deviceId*/) override {
    if (!opened_.synth) return opened_.error;
    *handle = openHandle_ = kHandle;
    return midi::kNoError;
  }
  uint32_t Close(uint32_t handle) override {
    if (handle == 0 || handle != openHandle_) return midi::kInvalidHandle;
    openHandle_ = 0;
    return midi::kNoError;
  }
  uint32_t ShortMsg(uint32_t handle, uint32_t message) override {
    if (handle == 0 || handle != openHandle_) return midi::kInvalidHandle;
    return opened_.synth->Send(midi::ToWireBytes(message));
  }
  uint32_t GetErrorText(uint32_t /*code*/, char* /*text*/, uint32_t /*size*/) override {
    return midi::kBadErrorNumber;
  }

 private:
  static constexpr std::size_t kBlockFrames = 64;
  static constexpr uint32_t kHandle = 1;
  midi::output::SynthOrError opened_;
  uint32_t openHandle_ = 0;
};

}  // namespace testing_support
