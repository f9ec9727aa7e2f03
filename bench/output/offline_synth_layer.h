#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "midi/output/embedded_synth.h"
#include "midi/output_layer.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"

namespace bench_support {

// An output layer whose one device is the embedded synthesizer without an audio driver, so
// the benchmark renders it itself. FluidSynth frees a voice only while rendering; a synth
// nobody renders runs out of voices and from then on steals one for every note.
class OfflineSynthLayer : public midi::OutputLayer {
 public:
  explicit OfflineSynthLayer(const std::filesystem::path& soundFont)
      : opened_(midi::output::EmbeddedSynth::Open(soundFont, {.audio = false})) {}

  // Renders one short block, in which the voices that were stopped are freed.
  void RenderBlock() {
    std::array<float, 64> left{};
    std::array<float, 64> right{};
    opened_.synth->Render(left, right);
  }

  uint32_t GetNumDevs() override { return 0; }
  uint32_t GetDevCaps(uint32_t, midi::MidiOutCaps*, uint32_t) override {
    return midi::kBadDeviceId;
  }
  uint32_t Open(uint32_t* handle, uint32_t) override {
    if (!opened_.synth) return opened_.error;
    *handle = 1;
    return midi::kNoError;
  }
  uint32_t Close(uint32_t) override { return midi::kNoError; }
  uint32_t ShortMsg(uint32_t, uint32_t message) override {
    return opened_.synth->Send(midi::ToWireBytes(message));
  }
  uint32_t GetErrorText(uint32_t, char*, uint32_t) override { return midi::kBadErrorNumber; }

 private:
  midi::output::SynthOrError opened_;
};

}  // namespace bench_support
