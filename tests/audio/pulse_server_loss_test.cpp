// The PulseAudio stream when its server goes: killed and started again, the next note
// sounds within a second; stopped, the stream closes at once and opens within the answer
// limit, and sounds once the server goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi/output/audio/retry_delay.h"
#include "pulse_playing.h"
#include "pulse_server.h"

namespace {

using midi::output::kCloseLimit;
using midi::output::kServerAnswerLimit;
using testing_support::PulseServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a loaded machine may add to a bound.
constexpr auto kMargin = 200ms;
// A stream that could not ask the server plays at this rate.
constexpr double kRateWithoutAnswer = 48000;

class PulseServerLossTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string notInstalled = PulseServer::NotInstalled();
    if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
    ASSERT_TRUE(server_.Start()) << server_.Failure();
  }

  void Record() {
    ASSERT_TRUE(playing_.Record(server_.Address(), PulseServer::kSinkMonitor))
        << playing_.RecordingFailure();
  }

  PulseServer server_;  // declared first so it stops after its clients have left
  testing_support::PlayingStream playing_;
};

TEST_F(PulseServerLossTest, AfterARestartTheNextNoteSoundsWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(Record());
  ASSERT_TRUE(playing_.Open());
  ASSERT_TRUE(playing_.ExpectA4());
  playing_.ExpectRest();
  server_.Kill();
  std::this_thread::sleep_for(300ms);  // the stream notices, and tries again and again
  ASSERT_TRUE(server_.Start()) << server_.Failure();
  // A recording takes a while to start, so the note's way to the server is timed first.
  EXPECT_LE(playing_.PressUntilRendered(), 1000ms) << "the note went to the server late";
  ASSERT_NO_FATAL_FAILURE(Record());
  playing_.ExpectA4();
}

TEST_F(PulseServerLossTest, ClosesWithinTheLimitWhileTheServerIsStopped) {
  ASSERT_NO_FATAL_FAILURE(Record());
  ASSERT_TRUE(playing_.Open());
  ASSERT_TRUE(playing_.ExpectA4());  // held, so the stream is asking for more
  server_.Pause();
  std::this_thread::sleep_for(100ms);
  // And one still waiting for the server's first answer.
  testing_support::PlayingStream waiting;
  ASSERT_TRUE(waiting.Open());
  for (testing_support::PlayingStream* stream : {&playing_, &waiting}) {
    const auto begun = Clock::now();
    stream->Close();
    EXPECT_LT(Clock::now() - begun, kCloseLimit + kMargin)
        << (stream == &playing_ ? "the stream that played" : "the stream that waited");
  }
}

TEST_F(PulseServerLossTest, OpensWhileTheServerIsStoppedAndSoundsOnceItGoesOn) {
  server_.Pause();
  const auto begun = Clock::now();
  ASSERT_TRUE(playing_.Open());
  EXPECT_LT(Clock::now() - begun, kServerAnswerLimit + kMargin);
  EXPECT_EQ(playing_.Stream()->SampleRate(), kRateWithoutAnswer);
  playing_.Tone().Press();
  playing_.Stream()->Wake();
  server_.Continue();
  ASSERT_NO_FATAL_FAILURE(Record());
  playing_.ExpectA4();
}

}  // namespace
