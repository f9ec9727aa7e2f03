#pragma once

#include <fluidsynth.h>

#include <cstdint>

#include "midi/output/synth/period_log.h"
#include "midi/output/synth/render_gate.h"

namespace midi::output {

// Adds the next frames of the synth to the buffers, with reverb and chorus mixed into the
// same channels as the voices, as FluidSynth's own rendering for a driver does.
int MixInto(fluid_synth_t* synth, int frames, int channels, float* out[]);

// Whether a period's samples hold anything a sound card would play.
bool Audible(int frames, int channels, float* const out[]) noexcept;

// Everything the audio driver's thread runs: each period, the synth's next samples, and
// while they stay silent with no message, a sleep until the next one. The driver calls
// Render; the sending thread calls MessageArrived after each message.
//
// The audio thread must never wait on the thread that sends, so Render calls nothing of
// FluidSynth's but fluid_synth_process, the one call that takes no lock: a program change
// holds the synth's lock while its samples load, for milliseconds. Silence is read from the
// samples themselves, and the sleep is a futex wait that only a message ends.
class PeriodRenderer {
 public:
  // `idleFrames`: how long the samples stay silent, with no message, before the thread sleeps.
  PeriodRenderer(fluid_synth_t* synth, int64_t idleFrames) noexcept;

  // Before the driver starts: whether its thread may sleep through a silence.
  void AllowSleep(bool allowed) noexcept;
  // Before the driver starts: where to record each period, for a benchmark; none by default.
  void KeepLog(PeriodLog* log) noexcept { log_ = log; }
  // From the sending thread, once the message took effect: wakes a sleeping audio thread.
  void MessageArrived() noexcept { gate_.MessageArrived(); }
  // Wakes the audio thread for good; before its driver is deleted, which waits for it.
  void Close() noexcept { gate_.Close(); }

  // The driver's callback (new_fluid_audio_driver2), with `self` the PeriodRenderer. The
  // driver hands zeroed buffers; no effect buffers of their own are asked for.
  static int Render(void* self, int frames, int effectCount, float* effects[], int outCount,
                    float* out[]);

 private:
  fluid_synth_t* synth_;
  int64_t idleFrames_;
  RenderGate gate_;
  PeriodLog* log_ = nullptr;
  bool heard_ = false;  // the audio thread's own: whether its last period was audible
};

}  // namespace midi::output
