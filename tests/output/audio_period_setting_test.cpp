/*
 * Checks how the audio period is read from VIRELO_AUDIO_PERIOD: each case sets or clears the
 * variable, calls AudioPeriodSetting and compares the answer.
 */
#include "midi/output/audio/audio_period_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

struct PeriodCase {
  const char* environment;  // VIRELO_AUDIO_PERIOD; nullptr: not set
  int expected;
};

void PrintTo(const PeriodCase& period, std::ostream* out) {
  *out << (period.environment ? period.environment : "(not set)");
}

class AudioPeriodSettingTest : public testing::TestWithParam<PeriodCase> {
 protected:
  // The variable is cleared for the unset case, since a value inherited from the shell would
  // otherwise be read.
  void SetUp() override {
    if (GetParam().environment)
      setenv("VIRELO_AUDIO_PERIOD", GetParam().environment, 1);
    else
      unsetenv("VIRELO_AUDIO_PERIOD");
  }
  void TearDown() override { unsetenv("VIRELO_AUDIO_PERIOD"); }
};

TEST_P(AudioPeriodSettingTest, TakesAWholeNumberOfFramesInFluidSynthsRangeElseTheDefault) {
  EXPECT_EQ(midi::output::AudioPeriodSetting(), GetParam().expected);
}

constexpr int kDefault = midi::output::kStreamsOwnPeriod;
// 64 and 8192 are the ends of the accepted range, and 63 and 8193 fall just outside it. 65 shows
// that a power of two is not required, and "256 " that a trailing space rejects the whole value.
INSTANTIATE_TEST_SUITE_P(Values, AudioPeriodSettingTest,
                         testing::Values(PeriodCase{nullptr, kDefault}, PeriodCase{"64", 64},
                                         PeriodCase{"65", 65}, PeriodCase{"512", 512},
                                         PeriodCase{"8192", 8192}, PeriodCase{"63", kDefault},
                                         PeriodCase{"8193", kDefault}, PeriodCase{"256 ", kDefault},
                                         PeriodCase{"", kDefault}, PeriodCase{"fast", kDefault}));

}  // namespace
