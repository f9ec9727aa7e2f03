#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "midi/output/audio/audio_period_setting.h"
#include "midi/output/audio/audio_stream.h"
#include "midi/output/fluid_handles.h"
#include "midi/output/synth/period_renderer.h"
#include "midi/output/synth/synth_log.h"
#include "midi/output/wire_output.h"

namespace midi::output {

struct SynthOptions {
  // Reads a preset's samples from the SoundFont when a channel chooses it, instead of all
  // of them at open: opening takes a fraction of the time and memory stays small.
  bool dynamicSampleLoading = true;
  // false: no audio stream is started and the owner pulls the samples with Render.
  bool audio = true;
  // Frames the audio stream renders at a time: less is a quicker answer for more CPU;
  // kStreamsOwnPeriod, the stream's own choice for its server.
  int periodSize = kStreamsOwnPeriod;
  // Voices that sound at once, FluidSynth's own default: a note beyond them takes the voice
  // of the quietest oldest one.
  int polyphony = 256;
  // For benchmarks: records every period the audio thread renders.
  PeriodLog* periodLog = nullptr;
};

struct SynthOrError;

// The embedded General-MIDI synthesizer: FluidSynth playing a SoundFont, made at the rate of
// the first audio stream that starts. Messages take effect at once, on the caller's thread.
// After a second of silence the stream stops rendering until the next message.
class EmbeddedSynth : public WireOutput {
 public:
  ~EmbeddedSynth() override;
  EmbeddedSynth(const EmbeddedSynth&) = delete;
  EmbeddedSynth& operator=(const EmbeddedSynth&) = delete;

  // Fails with kNoSoundFont when the file does not load, kNoAudioOutput when no stream starts.
  static SynthOrError Open(const std::filesystem::path& soundFont, const SynthOptions& options);

  uint32_t Send(const WireBytes& wire) override;
  // Renders the next samples into the two channels; for a synth opened without audio.
  void Render(std::span<float> left, std::span<float> right);
  [[nodiscard]] const AudioOutput& Audio() const { return audio_; }

 private:
  EmbeddedSynth(FluidSettings settings, FluidSynth synth);
  // A synth at `sampleRate`, or FluidSynth's own rate when it is 0, and its renderer.
  static SynthOrError Make(const std::filesystem::path& soundFont, const SynthOptions& options,
                           double sampleRate);
  // A synth playing through the first stream that starts, made at that stream's rate.
  static SynthOrError OnPreferredStream(const std::filesystem::path& soundFont,
                                        const SynthOptions& options);
  // At a channel's first message, on the sender's thread: the preset's samples load then,
  // from the page cache or the disk. At Virelo's start-up that is the bank select, before
  // any key is pressed.
  void ChoosePreset(const WireBytes& firstMessage);

  // Declared in this order so they are deleted stream first, settings last, and the renderer
  // outlives the stream's thread that runs it.
  FluidSettings settings_;
  FluidSynth synth_;
  AudioOutput audio_;
  PeriodRenderer renderer_;
  std::unique_ptr<AudioStream> stream_;
  uint16_t channelsWithPreset_ = 0;  // a bit for each channel, on the sender's thread
};

struct SynthOrError {
  std::unique_ptr<EmbeddedSynth> synth;
  uint32_t error = 0;
};

}  // namespace midi::output
