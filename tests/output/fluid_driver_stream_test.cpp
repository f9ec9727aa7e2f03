// FluidSynth's own drivers as streams, on a JACK server of the test's own: at the server's
// rate, pulling a tone of the test's own, and, since a JACK cycle must be answered, writing
// silence without rendering once the tone has rested.
#include "midi/output/audio/fluid_driver_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "jack_server.h"
#include "support/tone_source.h"

namespace {

using midi::output::AudioStream;
using midi::output::OpenFluidDriverStream;
using testing_support::JackServer;
using testing_support::ToneSource;

constexpr int64_t kIdleFrames = 4800;  // 0.1 s at the server's 48 kHz
constexpr auto kWhile = std::chrono::milliseconds(300);
constexpr auto kPatience = std::chrono::seconds(10);

// Waits, bounded, until the stream has pulled more frames than `than`.
bool PullsMore(const ToneSource& tone, int64_t than) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (tone.RenderedFrames() <= than && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return tone.RenderedFrames() > than;
}

TEST(FluidDriverStreamTest, NoneForADriverFluidSynthDoesNotHave) {
  EXPECT_FALSE(OpenFluidDriverStream("no-such-driver", {}));
}

TEST(FluidDriverStreamTest, NoneForJackWhenNoServerRuns) {
  setenv("JACK_DEFAULT_SERVER", "virelo-test-no-server", 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  EXPECT_FALSE(OpenFluidDriverStream("jack", {}));
}

class FluidJackStreamTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Failure(); }
  JackServer server_;  // first, so it stops after the stream has left
};

TEST_F(FluidJackStreamTest, PlaysAtTheServersRateAndRendersNothingAtRest) {
  // A rate asked for is the server's all the same: JACK converts nothing.
  const std::unique_ptr<AudioStream> stream = OpenFluidDriverStream("jack", {.sampleRate = 44100});
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->SampleRate(), 48000);
  ToneSource tone(kIdleFrames);
  tone.SetSampleRate(stream->SampleRate());
  ASSERT_TRUE(stream->Start(tone));
  EXPECT_EQ(stream->Describe().driver, "jack");

  tone.Press();
  stream->Wake();
  ASSERT_TRUE(PullsMore(tone, kIdleFrames)) << "the tone is not pulled";
  tone.Release();
  stream->Wake();
  std::this_thread::sleep_for(kWhile);  // well past the idle frames
  const int64_t resting = tone.RenderedFrames();
  std::this_thread::sleep_for(kWhile);
  EXPECT_EQ(tone.RenderedFrames(), resting) << "rendered while the tone rested";

  tone.Press();
  stream->Wake();
  EXPECT_TRUE(PullsMore(tone, resting)) << "the next press did not start the stream again";
}

}  // namespace
