// The synthesizer's JACK stream when its server goes, comes back, or stops answering: the
// stream never makes its opener or its closer wait, and plays again when the server is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

#include "jack_stream_fixture.h"
#include "midi/output/audio/jack_stream.h"
#include "midi/output/audio/retry_delay.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::HasSubstr;
using testing_support::JackStreamTest;
using testing_support::kOneCentOfA4;
using testing_support::ThreadNamed;

// A close while the server is stopped is allowed 200 ms; the test gives it a margin for a
// loaded machine, and gives up on it altogether after 2 s, when it resumes the server.
constexpr auto kCloseMargin = milliseconds(200);
constexpr auto kGiveUp = milliseconds(2000);
constexpr auto kOpenLimit = milliseconds(1200);
// The stream notices within 100 ms that its server has gone.
constexpr auto kNoticed = milliseconds(500);
// A second once the server is back, and what ThreadSanitizer on a loaded machine adds to it.
constexpr auto kBack = milliseconds(3000);

// Waits, bounded, until the stream's own thread has ended: a thread left inside a stopped
// server gets out once it goes on.
bool KeeperEnds() {
  return testing_support::WaitFor([] { return !ThreadNamed("virelo-jack"); }, milliseconds(5000));
}

using JackServerLossTest = JackStreamTest;

TEST(JackStreamOpenTest, IsNothingAtOnceWhereNoServerRuns) {
  setenv("JACK_DEFAULT_SERVER", ("virelo-none-" + std::to_string(getpid())).c_str(), 1);
  const auto began = Clock::now();
  EXPECT_FALSE(midi::output::OpenJackStream({}));
  EXPECT_LT(Clock::now() - began, milliseconds(500));
  EXPECT_TRUE(KeeperEnds());
}

TEST_F(JackServerLossTest, PlaysAgainWithinASecondOfTheServersReturnAndSaysSo) {
  ASSERT_TRUE(OpenStream());
  ASSERT_TRUE(WaitUntilJoined(true, milliseconds(0)));
  testing::internal::CaptureStderr();
  // The test's own client leaves first: at the next client's open, libjack itself closes and
  // frees every client of a server that has gone, under their owners.
  capture_.Close();
  server_.Kill();
  EXPECT_TRUE(WaitUntilJoined(false, kNoticed));
  ASSERT_TRUE(server_.Restart()) << server_.Failure();
  EXPECT_TRUE(WaitUntilJoined(true, kBack)) << "the stream did not join the server again";

  ASSERT_TRUE(capture_.Open(server_.Name())) << capture_.Failure();
  ASSERT_TRUE(Listen());
  const std::optional<double> pitch = PitchAfterPress(milliseconds(600), milliseconds(1000));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("JACK: the server has gone"));
  EXPECT_THAT(log, HasSubstr("JACK: the synthesizer plays on the server as \"Virelo\""));
  ASSERT_TRUE(pitch) << "nothing heard within a second";
  EXPECT_NEAR(*pitch, 440, kOneCentOfA4);
}

TEST_F(JackServerLossTest, ClosesWithinItsLimitWhileTheServerIsStopped) {
  ASSERT_TRUE(OpenStream());
  ASSERT_TRUE(WaitUntilJoined(true, milliseconds(0)));
  server_.Pause();
  auto closing = std::async(std::launch::async, [this] {
    const auto began = Clock::now();
    stream_.reset();
    return Clock::now() - began;
  });
  const bool closed = closing.wait_for(kGiveUp) == std::future_status::ready;
  server_.Resume();
  ASSERT_TRUE(closed) << "the close waited for the stopped server";
  EXPECT_LE(closing.get(), midi::output::kCloseLimit + kCloseMargin);
  EXPECT_TRUE(KeeperEnds());
}

TEST_F(JackServerLossTest, OpensWithinASecondWhileTheServerIsStoppedAndJoinsItLater) {
  // The capture's client would wait for the stopped server as well, inside libjack.
  capture_.Close();
  server_.Pause();
  auto opening = std::async(std::launch::async, [] {
    const auto began = Clock::now();
    auto stream = midi::output::OpenJackStream({});
    return std::pair(std::move(stream), Clock::now() - began);
  });
  const bool opened = opening.wait_for(kGiveUp) == std::future_status::ready;
  if (!opened) server_.Resume();
  ASSERT_TRUE(opened) << "the open waited for the stopped server";
  auto [stream, took] = opening.get();
  ASSERT_TRUE(stream);
  EXPECT_LE(took, kOpenLimit);
  EXPECT_EQ(stream->SampleRate(), 48000);
  EXPECT_EQ(stream->Describe().driver, "");

  stream_ = std::move(stream);
  tone_.SetSampleRate(stream_->SampleRate());
  ASSERT_TRUE(stream_->Start(tone_));
  server_.Resume();
  EXPECT_TRUE(WaitUntilJoined(true, milliseconds(2000)));
  ASSERT_TRUE(capture_.Open(server_.Name())) << capture_.Failure();
  ASSERT_TRUE(Listen());
  const std::optional<double> pitch = PitchAfterPress(milliseconds(600), milliseconds(1000));
  ASSERT_TRUE(pitch) << "nothing heard within a second";
  EXPECT_NEAR(*pitch, 440, kOneCentOfA4);
}

}  // namespace
