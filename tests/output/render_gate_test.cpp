// The periods of a stream whose thread is called every period: after the source answers
// idle, the thread sleeps until Wake where it may, or writes silence without rendering, and
// the first period after a message renders it. A source of the test's own gives the answers.
#include "midi/output/audio/render_gate.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

using midi::output::RenderGate;

constexpr int kPeriod = 64;

// Answers idle while told to, and counts the periods it renders.
class AnsweringSource : public midi::output::PeriodSource {
 public:
  bool Render(int frames, float* left, float* right) noexcept override {
    std::fill_n(left, frames, 0.5F);
    std::fill_n(right, frames, 0.5F);
    rendered.fetch_add(1);
    message.store(false);
    return idle.load();
  }
  [[nodiscard]] bool MessageSinceIdle() const noexcept override { return message.load(); }

  // A message, as the sender gives it: counted, then the stream woken.
  void Send(RenderGate& gate) {
    message.store(true);
    gate.Wake();
  }

  std::atomic<bool> idle{true};
  std::atomic<bool> message{false};
  std::atomic<int> rendered{0};
};

class RenderGateTest : public testing::TestWithParam<bool> {
 protected:
  void Period() { gate.Period(source, kPeriod, left.data(), right.data()); }
  // Starts a period on a thread of its own and waits until it sleeps.
  std::thread SleepingPeriod() {
    std::thread audio([this] { Period(); });
    while (!gate.Sleeps()) std::this_thread::yield();
    return audio;
  }

  AnsweringSource source;
  RenderGate gate{GetParam()};
  std::array<float, kPeriod> left{};
  std::array<float, kPeriod> right{};
};

TEST_P(RenderGateTest, RendersEveryPeriodWhileTheSourceIsNotIdle) {
  source.idle = false;
  for (int i = 0; i < 10; ++i) Period();
  EXPECT_EQ(source.rendered, 10);
}

TEST_P(RenderGateTest, AMessageBeforeThePauseIsRenderedAtOnce) {
  Period();
  source.message = true;  // between the idle answer and the next period, before any Wake
  Period();
  EXPECT_EQ(source.rendered, 2);
  EXPECT_FALSE(gate.Sleeps());
}

using WritingRenderGateTest = RenderGateTest;

TEST_P(WritingRenderGateTest, AfterAnIdleAnswerItWritesSilenceUntilAMessage) {
  Period();
  for (int i = 0; i < 10; ++i) Period();
  EXPECT_EQ(source.rendered, 1);
  EXPECT_EQ(left, decltype(left){});
  EXPECT_EQ(right, decltype(right){});
  source.Send(gate);
  Period();
  EXPECT_EQ(source.rendered, 2);
}

using SleepingRenderGateTest = RenderGateTest;

// Whether the message comes before the audio thread sleeps or while it sleeps, the thread
// goes on: the test ends instead of hanging.
TEST_P(SleepingRenderGateTest, AfterAnIdleAnswerItSleepsUntilTheNextMessage) {
  Period();
  std::thread audio = SleepingPeriod();
  EXPECT_EQ(source.rendered, 1);
  source.Send(gate);
  audio.join();
  EXPECT_EQ(source.rendered, 2) << "the first period after the wake renders the message";
}

TEST_P(SleepingRenderGateTest, CloseWakesItForGoodAndNothingMoreIsRendered) {
  Period();
  std::thread audio = SleepingPeriod();
  gate.Close();
  audio.join();
  source.Send(gate);
  for (int i = 0; i < 10; ++i) Period();
  EXPECT_EQ(source.rendered, 1);
  EXPECT_EQ(left, decltype(left){});
}

TEST(RenderGateWakeTest, AWakeWhileNothingSleepsLeavesTheNextPauseAlone) {
  AnsweringSource source;
  RenderGate gate(true);
  std::array<float, kPeriod> left{};
  std::array<float, kPeriod> right{};
  gate.Wake();  // as after every message: no period sleeps, nothing to do
  gate.Period(source, kPeriod, left.data(), right.data());
  std::thread audio([&] { gate.Period(source, kPeriod, left.data(), right.data()); });
  while (!gate.Sleeps()) std::this_thread::yield();
  EXPECT_EQ(source.rendered, 1);
  source.Send(gate);
  audio.join();
}

const auto kName = [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "sleeping" : "writing_silence";
};
INSTANTIATE_TEST_SUITE_P(Threads, RenderGateTest, testing::Bool(), kName);
INSTANTIATE_TEST_SUITE_P(Threads, WritingRenderGateTest, testing::Values(false), kName);
INSTANTIATE_TEST_SUITE_P(Threads, SleepingRenderGateTest, testing::Values(true), kName);

}  // namespace
