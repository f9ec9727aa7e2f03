// The real window playing on a JACK port through the real output layer, when the port's
// client leaves or the JACK server itself stops in the middle. The program neither crashes
// nor hangs (each case has a ctest time limit), shows what the layer reports, and goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "layer_queries.h"
#include "live_window.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/output/system_output_layer.h"
#include "midi/result_codes.h"
#include "observed_layer.h"

namespace {

using midi::output::SystemOutputLayer;
using testing_support::DeviceNamed;
using testing_support::JackCapture;
using testing_support::JackServer;
using testing_support::LiveWindow;
using testing_support::ObservedLayer;
using testing_support::Tune;

using testing_support::kArrival;
using testing_support::kProgramFolder;
constexpr int kTuneSteps = 300;
constexpr int kStepsBeforeFault = 100;
// 40 passes of 65 note-offs: more messages than RtMidi's JACK buffer holds (2340), which
// would hang the program if the layer handed them all to a server that takes none.
constexpr int kStripPasses = 40;
constexpr std::size_t kMoreThanRtMidiHolds = 2400;
constexpr int kKeys = 65;

enum class Fault { CaptureLeaves, ServerStops };

class JackWindowFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.emplace();
    ASSERT_TRUE(server_->Start()) << server_->Failure();
    ASSERT_TRUE(capture_.Open(server_->Name())) << capture_.Failure();
  }

  void Inject(Fault fault) {
    if (fault == Fault::CaptureLeaves) {
      capture_.Close();
    } else {
      server_.reset();
    }
  }

  // Every message sent from `from` on has reached the capture port, which got none before.
  void ExpectAllArrived(const ObservedLayer& layer, std::size_t from = 0) {
    const std::size_t sent = layer.Sends().size() - from;
    EXPECT_EQ(capture_.WaitForMessages(sent, kArrival).size(), sent);
  }

  std::string PortGoneBox() const {
    return std::string(*midi::ResultText(midi::kPortGone)) + "（" + capture_.PortName() + "）";
  }

  std::optional<JackServer> server_;  // first, so it stops after the clients have left
  JackCapture capture_;
};

std::vector<uint32_t> AnswersFrom(const ObservedLayer& layer, std::size_t first) {
  std::vector<uint32_t> answers;
  for (std::size_t i = first; i < layer.Sends().size(); ++i)
    answers.push_back(layer.Sends()[i].answer);
  return answers;
}

struct FaultCase {
  Fault fault;
  // RtMidi reports nothing when the far end of its connection leaves; the layer refuses
  // every send, naming the port, once the server has gone.
  bool sendsRefused;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << (c.fault == Fault::CaptureLeaves ? "CaptureLeaves" : "ServerStops");
}

class FaultDuringPerformanceTest : public JackWindowFaultTest,
                                   public testing::WithParamInterface<FaultCase> {};

// The default route is the capture port, so the performance, which plays on the first
// device entry, plays there.
TEST_P(FaultDuringPerformanceTest, ThePerformanceStepsToItsEndAndNothingHangs) {
  SystemOutputLayer system(kProgramFolder, capture_.PortName());
  ObservedLayer layer(system);
  LiveWindow window(layer, Tune(kTuneSteps));
  window.StartPerformance();
  ASSERT_TRUE(window.Playing());
  for (int i = 0; i < kStepsBeforeFault; ++i) window.Step();
  ExpectAllArrived(layer);
  ASSERT_TRUE(window.box.prompts.empty()) << window.box.prompts.front();

  const std::size_t beforeFault = layer.Sends().size();
  Inject(GetParam().fault);
  for (int i = kStepsBeforeFault; i <= kTuneSteps && window.Playing(); ++i) window.Step();
  EXPECT_FALSE(window.Playing()) << "the performance ended at its End line";
  for (int i = 0; i < kStripPasses; ++i) window.PassOverStrip();

  const std::vector<uint32_t> answers = AnswersFrom(layer, beforeFault);
  EXPECT_GT(answers.size(), kMoreThanRtMidiHolds);
  RecordProperty("boxes_after_fault", static_cast<int>(window.box.prompts.size()));
  if (!GetParam().sendsRefused) {
    EXPECT_EQ(answers, std::vector<uint32_t>(answers.size(), midi::kNoError));
    EXPECT_TRUE(window.box.prompts.empty()) << window.box.prompts.front();
    return;
  }
  // A send or two may still go out before libjack has heard that the server is gone.
  for (const uint32_t answer : answers) EXPECT_TRUE(answer == 0 || answer == midi::kPortGone);
  EXPECT_EQ(answers.back(), midi::kPortGone);
  EXPECT_GE(window.box.prompts.size(), static_cast<std::size_t>(kStripPasses));
  EXPECT_EQ(window.box.prompts, std::vector<std::string>(window.box.prompts.size(), PortGoneBox()));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultDuringPerformanceTest,
                         testing::Values(FaultCase{Fault::CaptureLeaves, false},
                                         FaultCase{Fault::ServerStops, true}));

// The user plays on the port as a device of the list, the server stops, the boxes say so,
// and the user chooses the embedded synthesizer, the first entry: it plays on. Nothing
// renders the synth here, so it never frees a voice: it is played less than its 256 hold.
TEST_F(JackWindowFaultTest, AfterTheServerStopsTheEmbeddedSynthPlaysOn) {
  if (!midi::output::FindSoundFont(kProgramFolder))
    GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  SystemOutputLayer system(kProgramFolder, std::nullopt, {.audio = false});
  ObservedLayer layer(system);
  LiveWindow window(layer, Tune(kTuneSteps));
  const std::optional<uint32_t> port = DeviceNamed(system, capture_.PortName());
  ASSERT_TRUE(port) << capture_.PortName() << " is not listed";
  window.ChooseDevice(static_cast<int>(*port) + 1);  // after the default route's entry
  const std::size_t onThePort = layer.Sends().size();
  window.Sweep();
  ExpectAllArrived(layer, onThePort);

  Inject(Fault::ServerStops);
  for (int i = 0; i < kStripPasses; ++i) window.PassOverStrip();
  window.Sweep();
  ASSERT_FALSE(window.box.prompts.empty());
  EXPECT_EQ(window.box.prompts.back(), PortGoneBox());

  const std::size_t boxes = window.box.prompts.size();
  const std::size_t onTheSynth = layer.Sends().size();
  window.ChooseDevice(0);
  window.Sweep();
  window.PassOverStrip();
  const std::vector<uint32_t> answers = AnswersFrom(layer, onTheSynth);
  EXPECT_GT(answers.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(answers, std::vector<uint32_t>(answers.size(), midi::kNoError));
  EXPECT_EQ(window.box.prompts.size(), boxes) << window.box.prompts.back();
}

}  // namespace
