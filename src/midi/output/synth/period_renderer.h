#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>

#include "midi/output/audio/audio_stream.h"
#include "midi/output/synth/period_log.h"

namespace midi::output {

// Adds the next frames of the synth to the buffers, with reverb and chorus mixed into the
// same channels as the voices, as FluidSynth's own rendering for a driver does.
int MixInto(fluid_synth_t* synth, int frames, int channels, float* out[]);

// Whether a period's samples hold anything a sound card would play.
bool Audible(int frames, int channels, float* const out[]) noexcept;

// What the stream pulls from the synth: each period, the synth's next samples, and once they
// have stayed silent with no message for `idleFrames`, the answer that the stream may pause.
// The stream calls Render on its real-time thread; the sending thread calls MessageArrived
// after each message.
//
// The audio thread must never wait on the thread that sends, so Render calls nothing of
// FluidSynth's but fluid_synth_process, the one call that takes no lock: a program change
// holds the synth's lock while its samples load, for milliseconds. Silence is read from the
// samples themselves, and messages are counted with an atomic.
class PeriodRenderer : public PeriodSource {
 public:
  PeriodRenderer(fluid_synth_t* synth, int64_t idleFrames) noexcept;

  // Before the stream starts: where to record each period, for a benchmark; none by default.
  void KeepLog(PeriodLog* log) noexcept { log_ = log; }
  // Before the stream starts: the stream to wake after each message; none by default.
  void WakeOnMessage(AudioStream* stream) noexcept { stream_ = stream; }
  // From the sending thread, once the message took effect: counts it, then wakes the stream
  // should it have paused through a silence.
  void MessageArrived() noexcept;

  bool Render(int frames, float* left, float* right) noexcept override;
  [[nodiscard]] bool MessageSinceIdle() const noexcept override;

 private:
  fluid_synth_t* synth_;
  int64_t idleFrames_;
  PeriodLog* log_ = nullptr;
  AudioStream* stream_ = nullptr;
  std::atomic<uint32_t> messages_{0};
  // The messages counted when the silence began; written by the audio thread, read by
  // MessageSinceIdle from the stream's.
  std::atomic<uint32_t> seen_{0};
  // The audio thread's own.
  int64_t silentFrames_ = 0;
  bool idle_ = false;  // the last answer
};

}  // namespace midi::output
