// The system's MIDI ports and the default route, against a JACK server of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "layer_queries.h"
#include "midi/output/ports/default_route.h"
#include "midi/output/ports/jack_watch.h"
#include "midi/output/system_output_layer.h"
#include "midi/result_codes.h"

namespace {

using midi::output::SystemOutputLayer;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing_support::DeviceNamed;
using testing_support::ErrorText;
using testing_support::JackCapture;
using testing_support::JackServer;
using testing_support::ListedName;
using testing_support::ProductName;
using Message = JackCapture::Message;

using testing_support::kArrival;
// No SoundFont beside a program that is not there; these tests use no synth anyway.
using testing_support::kProgramFolder;

// What a loaded machine may add to a bound.
constexpr auto kMargin = std::chrono::milliseconds(300);

class JackPortsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(capture_.Open(server_.Name())) << capture_.Failure();
  }

  JackServer server_;  // declared first so it stops after the clients have left
  JackCapture capture_;
};

TEST_F(JackPortsTest, ListsThePortsOnceWithoutPrintingAnything) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  testing::internal::CaptureStderr();
  const uint32_t count = layer.GetNumDevs();
  const std::optional<uint32_t> device = DeviceNamed(layer, capture_.PortName());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(device) << capture_.PortName() << " is not among the " << count << " devices";

  JackCapture late;
  ASSERT_TRUE(late.Open(server_.Name(), "virelo-late")) << late.Failure();
  EXPECT_EQ(layer.GetNumDevs(), count);
  EXPECT_FALSE(DeviceNamed(layer, late.PortName()));
}

struct WireCase {
  uint32_t message;
  Message wire;
};

std::vector<WireCase> WireCases() {
  return {
      {0x00643C90, {0x90, 0x3C, 0x64}},  // note-on
      {0x00003C80, {0x80, 0x3C, 0x00}},  // note-off
      {0x007F07B3, {0xB3, 0x07, 0x7F}},  // control change on channel 4
      {0x005513C0, {0xC0, 0x13}},        // program change: two bytes, the third is not sent
  };
}

TEST_F(JackPortsTest, DeliversExactlyTheWireBytesOfEachMessage) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  const std::optional<uint32_t> device = DeviceNamed(layer, capture_.PortName());
  ASSERT_TRUE(device) << capture_.PortName() << " is not listed";

  testing::internal::CaptureStderr();
  uint32_t handle = 0;
  const uint32_t opened = layer.Open(&handle, *device);
  std::vector<Message> expected;
  for (const WireCase& sent : WireCases()) {
    EXPECT_EQ(layer.ShortMsg(handle, sent.message), midi::kNoError) << std::hex << sent.message;
    expected.push_back(sent.wire);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(opened, midi::kNoError) << ErrorText(layer, opened);
  EXPECT_NE(handle, 0u);
  EXPECT_THAT(capture_.WaitForMessages(expected.size(), kArrival), ElementsAreArray(expected));
}

TEST_F(JackPortsTest, APortGoneSinceTheListFailsToOpenAndIsNamed) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  const std::string name = capture_.PortName();
  const std::optional<uint32_t> device = DeviceNamed(layer, name);
  ASSERT_TRUE(device) << name << " is not listed";
  capture_.Close();

  uint32_t handle = 0;
  EXPECT_EQ(layer.Open(&handle, *device), midi::kPortGone);
  EXPECT_EQ(handle, 0u);
  EXPECT_THAT(ErrorText(layer, midi::kPortGone), HasSubstr(name));
}

// A stopped server holds the listing a second at most, and a second listing not at all:
// the first is still waiting behind the server then, and libjack lets nobody join past it.
TEST_F(JackPortsTest, AStoppedServerHoldsTheListASecondAtMostAndHasNoPortsInIt) {
  server_.Pause();
  for (const auto limit : {midi::output::kJackWaitLimit + kMargin, kMargin}) {
    SystemOutputLayer layer(kProgramFolder, std::nullopt);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(DeviceNamed(layer, capture_.PortName()));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, limit);
  }
  server_.Resume();
  // Once the held listing has ended, a new one has the port again.
  const auto deadline = std::chrono::steady_clock::now() + kArrival;
  bool listed = false;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    SystemOutputLayer afterwards(kProgramFolder, std::nullopt);
    listed = DeviceNamed(afterwards, capture_.PortName()).has_value();
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(listed);
}

// A port listed while its server ran, opened once the server has stopped: the open gives up
// after a second, and the port opens again once the server goes on.
TEST_F(JackPortsTest, AStoppedServerHoldsAnOpenASecondAtMost) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  const std::optional<uint32_t> device = DeviceNamed(layer, capture_.PortName());
  ASSERT_TRUE(device) << capture_.PortName() << " is not listed";
  server_.Pause();
  uint32_t handle = 0;
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(layer.Open(&handle, *device), midi::kNotReady);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, midi::output::kJackWaitLimit + kMargin);
  server_.Resume();
  const auto deadline = std::chrono::steady_clock::now() + kArrival;
  uint32_t opened = midi::kNotReady;
  while (opened != midi::kNoError && std::chrono::steady_clock::now() < deadline) {
    opened = layer.Open(&handle, *device);
    if (opened != midi::kNoError) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(opened, midi::kNoError) << ErrorText(layer, opened);
  EXPECT_EQ(layer.ShortMsg(handle, 0x00643C90), midi::kNoError);
  EXPECT_THAT(capture_.WaitForMessages(1, kArrival), ElementsAre(Message{0x90, 0x3C, 0x64}));
}

// The port is named in full, or as the device list shows it, cut to the product name.
class JackDefaultRouteTest : public JackPortsTest, public testing::WithParamInterface<bool> {
 protected:
  std::string RouteName() const {
    return GetParam() ? ListedName(capture_.PortName()) : capture_.PortName();
  }
};

TEST_P(JackDefaultRouteTest, TheDefaultRouteNamedInTheEnvironmentPlaysThroughThatPort) {
  setenv("VIRELO_MIDI_PORT", RouteName().c_str(), 1);
  const std::optional<std::string> setting = midi::output::DefaultPortSetting();
  unsetenv("VIRELO_MIDI_PORT");
  ASSERT_EQ(setting, RouteName());

  SystemOutputLayer layer(kProgramFolder, setting);
  EXPECT_EQ(ProductName(layer, midi::kMidiMapper), ListedName(capture_.PortName()));
  uint32_t handle = 0;
  const uint32_t opened = layer.Open(&handle, midi::kMidiMapper);
  ASSERT_EQ(opened, midi::kNoError) << ErrorText(layer, opened);
  EXPECT_EQ(layer.ShortMsg(handle, 0x00643C90), midi::kNoError);
  EXPECT_THAT(capture_.WaitForMessages(1, kArrival), ElementsAre(Message{0x90, 0x3C, 0x64}));
}

INSTANTIATE_TEST_SUITE_P(FullOrListedName, JackDefaultRouteTest, testing::Bool());

TEST_F(JackPortsTest, TheDefaultRouteToAPortThatIsNotThereFailsNamingIt) {
  const std::string missing = "virelo-nobody:midi_in";
  SystemOutputLayer layer(kProgramFolder, missing);
  EXPECT_EQ(ProductName(layer, midi::kMidiMapper), missing);
  uint32_t handle = 0;
  EXPECT_EQ(layer.Open(&handle, midi::kMidiMapper), midi::kPortNotFound);
  EXPECT_EQ(handle, 0u);
  EXPECT_THAT(ErrorText(layer, midi::kPortNotFound), HasSubstr(missing));
}

}  // namespace
