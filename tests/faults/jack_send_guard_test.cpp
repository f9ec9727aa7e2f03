// Sends to a JACK port through the real output layer while the server is frozen, and while
// it runs but gets them faster than it takes them: RtMidi would wait for room in its buffer
// for ever in the first case; the layer refuses instead, and in the second it only paces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "layer_queries.h"
#include "midi/output/system_output_layer.h"
#include "midi/result_codes.h"

namespace {

using midi::output::SystemOutputLayer;
using testing_support::JackCapture;
using testing_support::JackServer;

using testing_support::kArrival;
using testing_support::kProgramFolder;
constexpr uint32_t kNoteOn = 0x00643C90;
constexpr uint32_t kNoteOff = 0x00003C80;
constexpr int kRtMidiHolds = 16383 / 7;  // short messages, each with its 4-byte length
constexpr int kMoreThanRtMidiHolds = 2400;
constexpr int kBurst = 5000;
constexpr int kThawAttempts = 100;
constexpr auto kThawPoll = std::chrono::milliseconds(10);

// Stops a process while it lives, and lets it go on when it goes, so that a failing test
// never leaves its server frozen.
class Frozen {
 public:
  explicit Frozen(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
  ~Frozen() { Thaw(); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  void Thaw() { kill(pid_, SIGCONT); }

 private:
  pid_t pid_;
};

class JackSendGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(capture_.Open(server_.Name())) << capture_.Failure();
    layer_.emplace(kProgramFolder, capture_.PortName());  // the default route plays there
    ASSERT_EQ(layer_->Open(&handle_, midi::kMidiMapper), midi::kNoError);
  }

  uint32_t Send(uint32_t message) { return layer_->ShortMsg(handle_, message); }

  JackServer server_;  // first, so it stops after the clients have left
  JackCapture capture_;
  std::optional<SystemOutputLayer> layer_;
  uint32_t handle_ = 0;
};

TEST_F(JackSendGuardTest, AFrozenServerGetsSendsRefusedUntilItRunsAgain) {
  ASSERT_EQ(Send(kNoteOn), midi::kNoError);
  ASSERT_EQ(capture_.WaitForMessages(1, kArrival).size(), 1u);
  // The test's own jackd, by the process id it started: a jackd of the same name may run in
  // another PID namespace on this machine (a container), and its process shows here too.
  ASSERT_GT(server_.Pid(), 0);

  Frozen frozen(server_.Pid());
  std::vector<uint32_t> answers;
  answers.reserve(kMoreThanRtMidiHolds);
  for (int i = 0; i < kMoreThanRtMidiHolds; ++i) answers.push_back(Send(kNoteOff));
  const auto firstRefused = std::find_if(answers.begin(), answers.end(),
                                         [](uint32_t answer) { return answer != midi::kNoError; });
  EXPECT_LT(firstRefused - answers.begin(), kRtMidiHolds);
  EXPECT_EQ(std::vector<uint32_t>(firstRefused, answers.end()),
            std::vector<uint32_t>(answers.end() - firstRefused, midi::kNotReady));

  frozen.Thaw();
  uint32_t answer = midi::kNotReady;
  for (int i = 0; i < kThawAttempts && answer != midi::kNoError; ++i) {
    std::this_thread::sleep_for(kThawPoll);
    answer = Send(kNoteOn);
  }
  EXPECT_EQ(answer, midi::kNoError);
}

TEST_F(JackSendGuardTest, ARunningServerTakesEverySendOfAFloodInTime) {
  std::vector<uint32_t> answers;
  answers.reserve(kBurst);
  for (int i = 0; i < kBurst; ++i) answers.push_back(Send(i % 2 == 0 ? kNoteOn : kNoteOff));
  EXPECT_EQ(answers, std::vector<uint32_t>(kBurst, midi::kNoError));
}

}  // namespace
