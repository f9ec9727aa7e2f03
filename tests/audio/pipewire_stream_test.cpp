// The synthesizer's own PipeWire stream, with a tone of the test's own in place of the
// synthesizer, on a PipeWire desktop of the test's own: it plays at the graph's rate and
// period, in tune, rests while silent, and opens at once to nothing where no daemon runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "midi/output/audio/pipewire_stream.h"
#include "pipewire_stream_fixture.h"
#include "support/scratch_folder.h"
#include "thread_activity.h"

namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::DoubleNear;
using testing_support::Cent;
using testing_support::PipeWireStreamTest;
using testing_support::ToneSource;
using Clock = std::chrono::steady_clock;

// A stream rendering 64 frames at a time is switched out over 700 times in this watch.
constexpr auto kWatch = 500ms;
constexpr uint64_t kRestingSwitches = 10;

// How the daemon's graph is set before the stream opens, and what the stream gets.
struct Graph {
  const char* name;
  std::vector<std::string> settings;  // "key value" for the "settings" metadata
  double asked;                       // the request's rate, 0 for the server's
  double rate;
  int period;
};

class PipeWireGraphTest : public PipeWireStreamTest, public testing::WithParamInterface<Graph> {
 protected:
  // Sets the daemon's settings as a user does with pw-metadata.
  static void Set(const std::string& setting) {
    const std::string command = "pw-metadata -n settings 0 " + setting + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_P(PipeWireGraphTest, PlaysA4InTuneAtTheGraphsRateAndPeriod) {
  for (const std::string& setting : GetParam().settings) ASSERT_NO_FATAL_FAILURE(Set(setting));
  // The graph takes a new rate only while it stands still: the recording starts again on it.
  recording_.reset();
  std::this_thread::sleep_for(200ms);
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  ASSERT_NO_FATAL_FAILURE(OpenStream({.sampleRate = GetParam().asked}));
  EXPECT_EQ(stream_->SampleRate(), GetParam().rate);
  Press();
  const std::optional<std::size_t> onset = RecordTone(0, kPitchSeconds);
  ASSERT_TRUE(onset) << "nothing reached the sink within 10 s";
  EXPECT_THAT(StretchPitches(*onset),
              Contains(DoubleNear(ToneSource::kPitch, Cent(ToneSource::kPitch))));
  const midi::output::AudioOutput output = stream_->Describe();
  EXPECT_EQ(output.driver, "pipewire");
  EXPECT_EQ(output.periodSize, GetParam().period);
  EXPECT_EQ(output.sampleRate, GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PipeWireGraphTest,
    testing::Values(Graph{"Default", {}, 0, 48000, 128},
                    Graph{"ForcedTo44100Hz", {"clock.force-rate 44100"}, 0, 44100, 128},
                    // A virtual machine's graph: PipeWire keeps it at 1024 frames or more.
                    Graph{"FloorOf1024Frames", {"clock.min-quantum 1024"}, 0, 48000, 1024}),
    [](const testing::TestParamInfo<Graph>& info) { return info.param.name; });

class PipeWireRestTest : public PipeWireStreamTest {
 protected:
  // How often the stream's threads were switched out, and how many frames it pulled, while
  // `kWatch` passed.
  std::pair<uint64_t, int64_t> ActivityOverWatch() {
    const uint64_t switches = testing_support::ContextSwitches(streamThreads_);
    const int64_t frames = tone_.RenderedFrames();
    std::this_thread::sleep_for(kWatch);
    return {testing_support::ContextSwitches(streamThreads_) - switches,
            tone_.RenderedFrames() - frames};
  }
};

TEST_F(PipeWireRestTest, NoCallbackAtRestAndTheNextNoteSounds) {
  ASSERT_NO_FATAL_FAILURE(OpenStream());
  Press();
  ASSERT_TRUE(RecordTone(0, 0.1));
  const auto [playingSwitches, playingFrames] = ActivityOverWatch();
  EXPECT_GT(playingSwitches, kRestingSwitches) << "the count misses the stream's thread";
  EXPECT_GT(playingFrames, 0);
  Release();

  const auto deadline = Clock::now() + kDeadline;
  std::pair<uint64_t, int64_t> resting;
  do {
    resting = ActivityOverWatch();
  } while ((resting.first > kRestingSwitches || resting.second > 0) && Clock::now() < deadline);
  EXPECT_EQ(resting.second, 0) << "the stream still pulls periods 10 s after the note ended";
  EXPECT_LE(resting.first, kRestingSwitches) << "the stream's threads still run at rest";

  const std::size_t now = RecordedUpToNow();
  Press();
  EXPECT_TRUE(RecordTone(now, 0.1)) << "the note after the rest did not sound";
}

// Where the daemon would have its socket: none there, or one nobody listens on (a daemon
// that crashed leaves it).
enum class Socket { kNone, kDead };

class PipeWireAbsentTest : public testing::TestWithParam<Socket> {};

TEST_P(PipeWireAbsentTest, OpeningGivesNoStreamAtOnce) {
  const testing_support::ScratchFolder folder;
  if (GetParam() == Socket::kDead) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder.Path() / "pipewire-0").string();
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
  setenv("PIPEWIRE_RUNTIME_DIR", folder.Path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  const auto start = Clock::now();
  EXPECT_EQ(midi::output::OpenPipeWireStream({}), nullptr);
  EXPECT_LT(Clock::now() - start, 500ms) << "opening waited for a daemon that is not there";
}

INSTANTIATE_TEST_SUITE_P(Sockets, PipeWireAbsentTest, testing::Values(Socket::kNone, Socket::kDead),
                         [](const testing::TestParamInfo<Socket>& info) {
                           return info.param == Socket::kNone ? "NoSocket" : "NobodyListening";
                         });

}  // namespace
