// Work on a JACK server asked on a thread of its own: the limits of the caller's wait, and
// one asking thread at a time, without a server (the work stands in for one).
#include "midi/output/ports/jack_asking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using midi::output::Answered;
using midi::output::AskJack;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kAnswerLimit = 200ms;
constexpr auto kWorkLimit = 600ms;
constexpr auto kMargin = 150ms;  // what a loaded machine may add to a wait

TEST(JackAskingTest, TheAnswerComesWithinTheLimitsAndTheNextAskingMayStartAtOnce) {
  const std::optional<int> first = AskJack<int>(
      [](const Answered& answered) {
        answered();
        std::this_thread::sleep_for(kAnswerLimit + 100ms);  // slow, but within the work's limit
        return 7;
      },
      kAnswerLimit, kWorkLimit);
  EXPECT_EQ(first, 7);
  // Asked as soon as the first answer is there.
  const std::optional<int> next =
      AskJack<int>([](const Answered& /*answered*/) { return 8; }, kAnswerLimit, kWorkLimit);
  EXPECT_EQ(next, 8) << "the first asking still counted as under way";
}

TEST(JackAskingTest, ANeverAnsweringServerHoldsTheCallerItsLimitAndBlocksNoOneElse) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto begun = Clock::now();
  const std::optional<int> held = AskJack<int>(
      [released](const Answered& /*answered*/) {
        released.wait();  // a join the server holds
        return 1;
      },
      kAnswerLimit, kWorkLimit);
  EXPECT_FALSE(held);
  EXPECT_LT(Clock::now() - begun, kAnswerLimit + kMargin);
  // Another asking while that one is held answers nothing, at once.
  const auto again = Clock::now();
  EXPECT_FALSE(
      AskJack<int>([](const Answered& /*answered*/) { return 2; }, kAnswerLimit, kWorkLimit));
  EXPECT_LT(Clock::now() - again, kMargin);
  release.set_value();
  const auto deadline = Clock::now() + 2s;
  std::optional<int> after;
  while (!after && Clock::now() < deadline) {
    after = AskJack<int>([](const Answered& /*answered*/) { return 3; }, kAnswerLimit, kWorkLimit);
    if (!after) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(after, 3) << "the held asking never ended";
}

TEST(JackAskingTest, WorkPastItsLimitAnswersNothingAndAFailureReachesTheCaller) {
  const std::optional<int> late = AskJack<int>(
      [](const Answered& answered) {
        answered();
        std::this_thread::sleep_for(kWorkLimit + 200ms);
        return 1;
      },
      kAnswerLimit, kWorkLimit);
  EXPECT_FALSE(late);
  std::this_thread::sleep_for(400ms);  // that asking ends
  EXPECT_THROW(AskJack<int>([](const Answered& /*answered*/) -> int { throw std::bad_alloc(); },
                            kAnswerLimit, kWorkLimit),
               std::bad_alloc);
}

}  // namespace
