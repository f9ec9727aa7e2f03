// The synthesizer's own PipeWire stream when its daemon goes: killed and started again, the
// stream joins the new one by itself; stopped, it never makes a close or an open wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi/output/audio/retry_delay.h"
#include "pipewire_stream_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::DoubleNear;
using testing_support::Cent;
using testing_support::ToneSource;
using Clock = std::chrono::steady_clock;

class PipeWireServerLossTest : public testing_support::PipeWireStreamTest {
 protected:
  // How long after `since` the stream said it had no server, polling until `limit`.
  std::chrono::milliseconds LossNoticedAfter(Clock::time_point since, Clock::duration limit) {
    while (!stream_->Describe().driver.empty() && Clock::now() - since < limit)
      std::this_thread::sleep_for(1ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  }
};

TEST_F(PipeWireServerLossTest, KilledAndStartedAgainTheNextNoteSoundsWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(OpenStream());
  Press();
  ASSERT_TRUE(RecordTone(0, 0.1));
  Release();

  const auto killed = Clock::now();
  server_.KillDaemon();
  // Noticed within 100 ms; the margin covers stopping WirePlumber and pipewire-pulse.
  EXPECT_LT(LossNoticedAfter(killed, 2s), 500ms) << "the stream did not notice the loss";
  ASSERT_TRUE(server_.StartAgain()) << server_.Failure();
  ASSERT_NO_FATAL_FAILURE(StartRecording());

  const auto pressed = Clock::now();
  Press();
  const std::optional<std::size_t> onset = RecordTone(0, 0.01);
  ASSERT_TRUE(onset) << "no sound within 10 s of the server's return";
  EXPECT_LT(Clock::now() - pressed, 1s) << "the first note after the server's return came late";
  ASSERT_TRUE(RecordTone(*onset, kPitchSeconds));
  EXPECT_THAT(StretchPitches(*onset),
              Contains(DoubleNear(ToneSource::kPitch, Cent(ToneSource::kPitch))));
  EXPECT_EQ(stream_->Describe().driver, "pipewire");
}

// A close with the daemon stopped, given a margin over its limit for a loaded machine.
constexpr auto kCloseMargin = 100ms;

TEST_F(PipeWireServerLossTest, StoppedTheCloseReturnsWithinItsLimit) {
  ASSERT_NO_FATAL_FAILURE(OpenStream());
  Press();
  ASSERT_TRUE(RecordTone(0, 0.1));
  server_.StopDaemon();
  std::this_thread::sleep_for(100ms);
  Release();
  const auto closing = Clock::now();
  stream_.reset();
  EXPECT_LT(Clock::now() - closing, midi::output::kCloseLimit + kCloseMargin);
  server_.ContinueDaemon();
}

TEST_F(PipeWireServerLossTest, StoppedOpeningReturnsAndTheSoundComesOnceItContinues) {
  server_.StopDaemon();
  const auto opening = Clock::now();
  ASSERT_NO_FATAL_FAILURE(OpenStream());
  const auto took = Clock::now() - opening;
  EXPECT_LT(took, midi::output::kServerAnswerLimit + 300ms) << "the open waited for the daemon";
  EXPECT_EQ(stream_->SampleRate(), 48000);
  EXPECT_EQ(stream_->Describe().driver, "");
  Press();
  server_.ContinueDaemon();
  EXPECT_TRUE(RecordTone(0, 0.1)) << "no sound within 10 s of the daemon going on";
  EXPECT_EQ(stream_->Describe().driver, "pipewire");
}

}  // namespace
