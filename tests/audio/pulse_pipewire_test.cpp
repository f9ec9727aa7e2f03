// The PulseAudio stream through pipewire-pulse, on a PipeWire desktop of the test's own: in
// tune at the graph's rate, and at rest through a silence.
#include <gtest/gtest.h>

#include "pipewire_server.h"
#include "pulse_playing.h"

namespace {

using testing_support::PipeWireServer;

// The rate of PipeWire's default graph.
constexpr double kGraphRate = 48000;

class PulsePipeWireTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string notInstalled = PipeWireServer::NotInstalled();
    if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(playing_.Record(server_.PulseServer(), PipeWireServer::kSinkMonitor))
        << playing_.RecordingFailure();
    ASSERT_TRUE(playing_.Open());
  }

  PipeWireServer server_;  // declared first so it stops after its clients have left
  testing_support::PlayingStream playing_;
};

TEST_F(PulsePipeWireTest, PlaysA4At440HzAtTheGraphsRateAndRests) {
  EXPECT_EQ(playing_.Stream()->SampleRate(), kGraphRate);
  ASSERT_TRUE(playing_.ExpectA4());
  playing_.ExpectA4(playing_.ExpectRest());
}

}  // namespace
