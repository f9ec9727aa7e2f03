// Probes on several threads point stderr away at once and end in any order.
#include "midi/output/silenced_stderr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

using midi::output::SilencedStderr;

TEST(SilencedStderrTest, IsAwayWhileAnyProbeLivesAndBackAfterTheLastWhicheverEndsFirst) {
  testing::internal::CaptureStderr();
  std::optional<SilencedStderr> first;
  std::optional<SilencedStderr> second;
  first.emplace();
  second.emplace();
  static_cast<void>(std::fputs("lost: both live\n", stderr));
  first.reset();  // the probe that began first ends first, as one on another thread may
  static_cast<void>(std::fputs("lost: one lives\n", stderr));
  second.reset();
  static_cast<void>(std::fputs("kept\n", stderr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kept\n");
}

}  // namespace
