// The synthesizer's own PipeWire stream renders on a real-time thread where the system lets
// a program have one, as desktop clients ask for it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "pipewire_stream_fixture.h"

namespace {

// Whether this process may make a thread real-time.
bool RealTimeAllowed() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  });
  probe.join();
  return allowed;
}

using PipeWireRealtimeTest = testing_support::PipeWireStreamTest;

TEST_F(PipeWireRealtimeTest, TheStreamRendersOnARealTimeThread) {
  if (!RealTimeAllowed()) GTEST_SKIP() << "This system gives this process no real-time priority.";
  ASSERT_NO_FATAL_FAILURE(OpenStream());
  Press();
  ASSERT_TRUE(RecordTone(0, 0.1));
  int realTime = 0;
  for (const int thread : streamThreads_) {
    // PipeWire asks for SCHED_RESET_ON_FORK with it, so a child it starts is not real-time.
    const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR) ++realTime;
  }
  EXPECT_GE(realTime, 1) << "none of the stream's " << streamThreads_.size()
                         << " threads runs at real-time priority";
}

}  // namespace
