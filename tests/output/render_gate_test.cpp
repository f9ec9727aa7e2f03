// The decision to stop rendering while the synth is silent, and the wake-up at the next
// message; frames are counted, never timed.
#include "midi/output/synth/render_gate.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using midi::output::RenderGate;

constexpr int64_t kIdleFrames = 1000;
constexpr int kPeriod = 250;

class RenderGateTest : public testing::Test {
 protected:
  void SetUp() override { gate.SetIdleFrames(kIdleFrames); }
  void Silence(int periods) {
    for (int i = 0; i < periods; ++i) gate.WouldSleep(kPeriod, false);
  }
  RenderGate gate;
};

TEST_F(RenderGateTest, SleepsOnceTheSynthWasSilentForTheIdleFrames) {
  Silence(3);
  EXPECT_TRUE(gate.WouldSleep(kPeriod, false));
}

TEST_F(RenderGateTest, StaysAwakeBeforeThat) {
  Silence(2);
  EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
}

TEST_F(RenderGateTest, AnAudiblePeriodStartsTheCountAgain) {
  Silence(3);
  EXPECT_FALSE(gate.WouldSleep(kPeriod, true));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
  EXPECT_TRUE(gate.WouldSleep(kPeriod, false));
}

TEST_F(RenderGateTest, AMessageStartsTheCountAgain) {
  Silence(3);
  gate.MessageArrived();
  EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
  EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
}

TEST(RenderGateStartTest, NeverSleepsWithoutIdleFrames) {
  RenderGate gate;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
}

TEST_F(RenderGateTest, NeverSleepsOnceClosed) {
  Silence(3);
  gate.Close();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
}

// Whether the message comes before the audio thread sleeps or while it sleeps, the thread
// goes on: the test ends instead of hanging.
TEST_F(RenderGateTest, TheNextMessageWakesASleepingAudioThread) {
  Silence(4);
  std::thread audio([&] { gate.BeforePeriod(kPeriod, false); });
  gate.MessageArrived();
  audio.join();
  EXPECT_FALSE(gate.WouldSleep(kPeriod, false));
}

}  // namespace
