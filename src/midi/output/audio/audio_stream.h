#pragma once

#include <memory>
#include <string>

#include "midi/output/audio/audio_period_setting.h"

namespace midi::output {

// What a stream pulls its sound from: the synthesizer's renderer, or a test's tone.
class PeriodSource {
 public:
  virtual ~PeriodSource() = default;

  // On the stream's real-time thread: overwrites `frames` frames of each channel with the
  // next sound. Answers true once the sound has been silent, with no message, for a second:
  // the stream may then pause until Wake, rendering nothing. Never waits, locks, allocates
  // or calls the system.
  virtual bool Render(int frames, float* left, float* right) noexcept = 0;
  // From the stream's own thread, after it marked itself paused: whether a message came
  // since Render last answered true, so that the stream must go on at once. A message
  // between the answer and the pause is never lost this way.
  [[nodiscard]] virtual bool MessageSinceIdle() const noexcept = 0;
};

// What a stream asks its server for.
struct StreamRequest {
  int periodFrames = kStreamsOwnPeriod;
  std::string clientName = "Virelo";
  double sampleRate = 0;  // 0: the server's own rate
};

// `request`, with `streamsOwn` frames a period where it asks for none.
inline StreamRequest WithPeriod(StreamRequest request, int streamsOwn) {
  if (request.periodFrames == kStreamsOwnPeriod) request.periodFrames = streamsOwn;
  return request;
}

// The audio output the synth got, for the log and the benchmarks. Period and rate are the
// ones the stream plays at now; 0 where the server decides and has not said.
struct AudioOutput {
  std::string driver;  // empty when no stream runs
  int periodSize = 0;  // frames
  int periods = 0;
  double sampleRate = 0;
};

// The synthesizer's sound on one sound server: a thread of the stream's own pulls periods
// from the source, pauses through a silence, follows the server when it goes and joins it
// again when it comes back.
class AudioStream {
 public:
  // Returns within 200 ms even while the server hangs, and frees nothing that a thread
  // stuck in the server still uses.
  virtual ~AudioStream() = default;

  // The rate the stream plays at, known once it is open: the synthesizer is made at it.
  [[nodiscard]] virtual double SampleRate() const = 0;
  // Begins pulling periods from `source`, which outlives the stream. Called once; false when
  // the stream cannot start, and then nothing calls `source`.
  virtual bool Start(PeriodSource& source) = 0;
  // From the sending thread after each message: a stream paused through a silence goes on.
  // No lock, no allocation, no wait.
  virtual void Wake() noexcept = 0;
  [[nodiscard]] virtual AudioOutput Describe() const = 0;
};

}  // namespace midi::output
