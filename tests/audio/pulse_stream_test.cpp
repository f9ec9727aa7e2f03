// The PulseAudio stream on a PulseAudio server of the test's own: none there gives no stream
// at once, the stream plays in tune at the sink's rate, and rests through a silence.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "midi/output/audio/pulse_stream.h"
#include "pulse_playing.h"
#include "pulse_server.h"
#include "support/scratch_folder.h"
#include "support/tone_source.h"

namespace {

using testing_support::PulseServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough for a failed connect on a loaded machine, far below the answer limit.
constexpr auto kAtOnce = 300ms;

// A socket file that nothing listens on, as a server that has gone leaves behind.
std::string RefusingSocket(const std::filesystem::path& folder) {
  const std::string path = (folder / "native").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return "";
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound ? "unix:" + path : "";
}

TEST(PulseStreamOpenTest, NoStreamAtOnceWhereNoServerAnswers) {
  const testing_support::ScratchFolder folder;
  const struct {
    const char* what;
    std::string server;
  } cases[] = {
      {"no socket", "unix:" + (folder.Path() / "none").string()},
      {"a socket nothing listens on", RefusingSocket(folder.Path())},
  };
  for (const auto& server : cases) {
    ASSERT_FALSE(server.server.empty()) << server.what;
    setenv("PULSE_SERVER", server.server.c_str(), 1);
    const auto begun = Clock::now();
    EXPECT_EQ(midi::output::OpenPulseStream({}), nullptr) << server.what;
    EXPECT_LT(Clock::now() - begun, kAtOnce) << server.what;
  }
}

class PulseStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string notInstalled = PulseServer::NotInstalled();
    if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(playing_.Record(server_.Address(), PulseServer::kSinkMonitor))
        << playing_.RecordingFailure();
    ASSERT_TRUE(playing_.Open());
  }

  PulseServer server_;  // declared first so it stops after its clients have left
  testing_support::PlayingStream playing_;
};

TEST_F(PulseStreamTest, PlaysA4At440HzAtTheSinksRate) {
  EXPECT_EQ(playing_.Stream()->SampleRate(), PulseServer::kSinkRate);
  playing_.ExpectA4();
}

// 64 frames left gaps in the sound on a null sink; 128 none (see the stream).
TEST_F(PulseStreamTest, PlaysAt128FramesAPeriodWhereNoneIsAskedFor) {
  const std::unique_ptr<midi::output::AudioStream> stream = midi::output::OpenPulseStream({});
  ASSERT_NE(stream, nullptr);
  testing_support::ToneSource tone(0);
  tone.SetSampleRate(stream->SampleRate());
  ASSERT_TRUE(stream->Start(tone));
  // The server grants the buffer once the stream is ready.
  const auto deadline = Clock::now() + 5s;
  while (stream->Describe().periods == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  const midi::output::AudioOutput granted = stream->Describe();
  EXPECT_EQ(granted.periodSize, 128);
  EXPECT_EQ(granted.periods, 2);
}

TEST_F(PulseStreamTest, RestsThroughASilenceAndTheNextNoteWakesIt) {
  ASSERT_TRUE(playing_.ExpectA4());
  playing_.ExpectA4(playing_.ExpectRest());
}

}  // namespace
