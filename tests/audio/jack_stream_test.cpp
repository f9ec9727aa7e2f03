// The synthesizer's JACK stream on a JACK server of the test's own: the tone it plays as a
// client of the test's own records it, and what it costs through a silence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

#include "jack_stream_fixture.h"
#include "midi/output/ports/jack_watch.h"
#include "thread_activity.h"

namespace testing_support {

// The cases' names, as ctest lists them.
void PrintTo(const JackServerOptions& options, std::ostream* out) {
  *out << options.period << " frames at " << options.rate << " Hz";
}

}  // namespace testing_support

namespace {

using std::chrono::milliseconds;
using testing::ElementsAre;
using testing_support::ContextSwitches;
using testing_support::JackServerOptions;
using testing_support::JackStreamTest;
using testing_support::kOneCentOfA4;
using testing_support::ThreadIds;
using testing_support::ThreadNamed;
using testing_support::Wakes;

// Time enough for the server to make the stream's connections part of its graph.
constexpr milliseconds kSettle{1000};

class JackStreamPitchTest : public JackStreamTest,
                            public testing::WithParamInterface<JackServerOptions> {
 protected:
  JackStreamPitchTest() : JackStreamTest(GetParam()) {}
};

// A port of RtMidi's on the server, as the program's MIDI ports are. RtMidi frees its JACK
// ring buffer before it closes its client, so a cycle running then reads freed memory: as
// SystemPortOutput does, the port is closed and two cycles pass before it goes.
class RtMidiPort {
 public:
  explicit RtMidiPort(const midi::output::JackWatch& watch) : watch_(watch) {
    out_.openVirtualPort("out");
  }
  ~RtMidiPort() {
    out_.closePort();
    watch_.WaitForTwoCycles();
  }
  RtMidiPort(const RtMidiPort&) = delete;
  RtMidiPort& operator=(const RtMidiPort&) = delete;

 private:
  const midi::output::JackWatch& watch_;
  RtMidiOut out_{RtMidi::UNIX_JACK, "Virelo"};
};

// Beside the program's other JACK clients, RtMidi's called "Virelo" too and the watch on its
// server, the stream joins under a name of its own, connects to the playback ports, and plays
// at the server's period and rate.
TEST_P(JackStreamPitchTest, PlaysA4AtTheServersRateOnThePlaybackPorts) {
  const std::unique_ptr<midi::output::JackWatch> watch = midi::output::JackWatch::Join();
  ASSERT_TRUE(watch);
  const RtMidiPort midiPorts(*watch);

  ASSERT_TRUE(OpenStream());
  EXPECT_EQ(stream_->SampleRate(), GetParam().rate);
  const midi::output::AudioOutput audio = stream_->Describe();
  EXPECT_EQ(audio.driver, "jack");
  EXPECT_EQ(audio.periodSize, GetParam().period);
  EXPECT_EQ(audio.sampleRate, GetParam().rate);

  const std::vector<std::string> ports = capture_.OtherAudioOutputs();
  ASSERT_EQ(ports.size(), 2U);
  EXPECT_THAT(capture_.ConnectionsOf(ports[0], kSettle), ElementsAre("system:playback_1"));
  EXPECT_THAT(capture_.ConnectionsOf(ports[1], kSettle), ElementsAre("system:playback_2"));
  ASSERT_TRUE(Listen());
  const std::optional<double> pitch = PitchAfterPress(milliseconds(300), milliseconds(800));
  ASSERT_TRUE(pitch) << "nothing heard";
  EXPECT_NEAR(*pitch, 440, kOneCentOfA4);
}

INSTANTIATE_TEST_SUITE_P(Servers, JackStreamPitchTest,
                         testing::Values(JackServerOptions{.period = 256, .rate = 48000},
                                         JackServerOptions{.period = 64, .rate = 44100}),
                         [](const testing::TestParamInfo<JackServerOptions>& info) {
                           return std::to_string(info.param.period) + "FramesAt" +
                                  std::to_string(info.param.rate);
                         });

using JackStreamIdleTest = JackStreamTest;

// JACK calls every client every cycle: through a silence the stream's cycles write zeros
// without rendering, its own thread sleeps, and its real-time thread wakes once a cycle and
// no more. Wakes, not switches: a loaded machine takes the processor away from any thread
// as often as it likes. The next note renders at once.
TEST_F(JackStreamIdleTest, RendersNothingThroughASilenceAndGoesOnAtTheNextNote) {
  const std::set<int> before = ThreadIds();
  ASSERT_TRUE(OpenStream());
  const std::optional<int> keeper = ThreadNamed("virelo-jack");
  ASSERT_TRUE(keeper);
  std::set<int> started;
  for (const int id : ThreadIds()) {
    if (!before.contains(id)) started.insert(id);
  }
  // Idle a tenth of a second after the start; a few cycles more for a loaded machine.
  std::this_thread::sleep_for(milliseconds(400));

  const int64_t rendered = tone_.RenderedFrames();
  const uint64_t cycles = capture_.Cycles();
  const uint64_t keeperSwitches = ContextSwitches({*keeper});
  const uint64_t wakes = Wakes(started);
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(tone_.RenderedFrames(), rendered);
  EXPECT_LE(ContextSwitches({*keeper}) - keeperSwitches, 2U);
  const uint64_t cyclesRun = capture_.Cycles() - cycles;
  EXPECT_LE(Wakes(started) - wakes, cyclesRun + 10)
      << "in " << cyclesRun << " cycles, by " << started.size() << " threads";

  tone_.Press();
  stream_->Wake();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_GT(tone_.RenderedFrames(), rendered);
}

}  // namespace
