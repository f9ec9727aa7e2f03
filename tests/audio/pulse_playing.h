#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "midi/output/audio/audio_stream.h"
#include "monitor_recording.h"
#include "support/tone_source.h"

namespace testing_support {

// A PulseAudio stream on the server PULSE_SERVER names, playing a test tone, and a recording
// of the sink it plays into: what the PulseAudio cases check a stream with, on PulseAudio
// itself and on pipewire-pulse.
class PlayingStream {
 public:
  // The tone is idle after this much silence, as the synthesizer is after a second.
  static constexpr double kIdleSeconds = 0.2;

  // Opens the stream and starts it with the tone at the stream's rate; the stream's threads
  // are noted. false when there is no stream.
  bool Open();
  // Starts a recording of `monitor` on the server at `address`, in place of one before.
  bool Record(const std::string& address, const std::string& monitor);

  // Holds A4 and checks that it sounds, at 440 Hz to a cent, from sample `from` of the
  // recording on. The sample where it began.
  std::optional<std::size_t> ExpectA4(std::size_t from = 0);
  // Holds A4 and waits, at most 10 s, until the stream pulls a period of it: on a stream that
  // plays, the moment it goes to the server. How long that took.
  std::chrono::milliseconds PressUntilRendered();
  // Lets the tone go and checks that the stream rests once it is idle: nothing rendered, and
  // its threads switched out a handful of times at most, in half a second. The sample of the
  // recording where the tone had ended.
  std::size_t ExpectRest();

  [[nodiscard]] midi::output::AudioStream* Stream() { return stream_.get(); }
  void Close() { stream_.reset(); }
  [[nodiscard]] const std::string& RecordingFailure() const { return recording_->Failure(); }
  ToneSource& Tone() { return *tone_; }

 private:
  std::unique_ptr<ToneSource> tone_;  // outlives the stream that pulls from it
  std::unique_ptr<midi::output::AudioStream> stream_;
  std::unique_ptr<MonitorRecording> recording_;
  std::set<int> threads_;
  std::size_t lastOnset_ = 0;
};

}  // namespace testing_support
