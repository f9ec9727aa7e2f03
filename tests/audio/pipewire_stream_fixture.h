#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>

#include "midi/output/audio/audio_stream.h"
#include "monitor_recording.h"
#include "pipewire_server.h"
#include "support/tone_source.h"

namespace testing_support {

// A PipeWire stream playing the test's own tone on a PipeWire desktop of the test's own,
// with the null sink's monitor recorded.
class PipeWireStreamTest : public testing::Test {
 protected:
  static constexpr double kRecordingRate = MonitorRecording::kSampleRate;
  // The tone answers idle after a quarter of a second of silence.
  static constexpr int64_t kIdleFrames = 12000;
  // How long a test waits for what PipeWire should do in well under a second.
  static constexpr std::chrono::milliseconds kDeadline{10000};

  void SetUp() override;

  // Opens a stream as the synthesizer does, and starts it with the tone at its rate. Notes
  // the threads the stream brought.
  void OpenStream(const midi::output::StreamRequest& request = {});
  // A note's start and end, each followed by the stream's Wake, as a send is.
  void Press();
  void Release();

  // Starts recording the sink's monitor afresh, as after the servers started again.
  void StartRecording();
  // Takes in what the monitor recorded so far: where the recording stands now.
  std::size_t RecordedUpToNow();
  // Records until the tone sounds after sample `from` with `seconds` of it in, at most
  // `timeout`: where it began.
  std::optional<std::size_t> RecordTone(std::size_t from, double seconds,
                                        std::chrono::milliseconds timeout = kDeadline);
  // How much of the tone PitchAt reads, from where it has settled, in how many stretches.
  static constexpr double kPitchSeconds = 1.6;
  static constexpr double kPitchStart = 0.1;
  static constexpr std::size_t kPitchStretches = 5;
  // The pitches of the recorded tone past `onset`, a stretch at a time. A test asks for one
  // in tune, not all: a period that the loaded test server or the recorder (a pipewire-pulse
  // client) drops detunes only the stretch it falls in, and under load the middle one of five
  // was off by five cents; a synth at a wrong rate is off in all of them.
  // RecordTone(…, kPitchSeconds) first.
  [[nodiscard]] std::array<double, kPitchStretches> StretchPitches(std::size_t onset) const;

  PipeWireServer server_;  // declared first, so that it stops after its clients have left
  std::unique_ptr<MonitorRecording> recording_;
  ToneSource tone_{kIdleFrames};
  std::unique_ptr<midi::output::AudioStream> stream_;
  std::set<int> streamThreads_;
};

// A pitch within a cent of `hz`.
constexpr double Cent(double hz) { return hz * 0.000577789; }

}  // namespace testing_support
