// FluidSynth's own drivers as streams, on a JACK server of the test's own: at the server's
// rate, pulling a tone of the test's own, and, since a JACK cycle must be answered, writing
// silence without rendering once the tone has rested.
#include "midi/output/audio/fluid_driver_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "jack_server.h"
#include "support/resting_stream.h"
#include "support/tone_source.h"

namespace {

using midi::output::AudioStream;
using midi::output::OpenFluidDriverStream;
using testing_support::JackServer;
using testing_support::ToneSource;

constexpr int64_t kIdleFrames = 4800;  // 0.1 s at the server's 48 kHz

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

  testing_support::ExpectNothingRenderedAtRest(*stream, tone, kIdleFrames);
}

}  // namespace
