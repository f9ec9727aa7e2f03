// The system's MIDI ports in a PipeWire graph, through PipeWire's own libjack: this program
// runs with it in place of jackd's, as `pw-jack` runs a program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

#include "jack_capture.h"
#include "layer_queries.h"
#include "midi/output/system_output_layer.h"
#include "midi/result_codes.h"
#include "pipewire_server.h"

namespace {

using midi::output::SystemOutputLayer;
using testing::ElementsAreArray;
using testing_support::DeviceNamed;
using testing_support::ErrorText;
using testing_support::JackCapture;
using testing_support::PipeWireServer;
using Message = JackCapture::Message;

// The path of the libjack this program has loaded.
std::string LoadedLibjack() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t /*size*/, void* data) {
        const std::string path = info->dlpi_name;
        if (path.find("/libjack.so") != std::string::npos) *static_cast<std::string*>(data) = path;
        return 0;
      },
      &found);
  return found;
}

class PipeWireJackTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string notInstalled = PipeWireServer::NotInstalled();
    if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
    if (std::string(VIRELO_PIPEWIRE_JACK_DIR).empty())
      GTEST_SKIP() << "PipeWire's libjack (pipewire-jack) was not installed when this was built.";
    ASSERT_EQ(LoadedLibjack().rfind(VIRELO_PIPEWIRE_JACK_DIR, 0), 0u)
        << "this program runs with " << LoadedLibjack() << ", not PipeWire's libjack";
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(capture_.Open("default")) << capture_.Failure();
  }

  PipeWireServer server_;  // declared first so it stops after the clients have left
  JackCapture capture_;
};

TEST_F(PipeWireJackTest, APortInTheGraphIsListedAndGetsExactlyTheWireBytes) {
  SystemOutputLayer layer(testing_support::kProgramFolder, std::nullopt);
  const std::optional<uint32_t> device = DeviceNamed(layer, capture_.PortName());
  ASSERT_TRUE(device) << capture_.PortName() << " is not among the " << layer.GetNumDevs()
                      << " devices";

  uint32_t handle = 0;
  const uint32_t opened = layer.Open(&handle, *device);
  ASSERT_EQ(opened, midi::kNoError) << ErrorText(layer, opened);
  // PipeWire's libjack may make the link after the open has returned; what is sent before
  // the link is there does not arrive.
  ASSERT_TRUE(capture_.WaitForConnection(testing_support::kArrival));
  const std::vector<std::pair<uint32_t, Message>> sent{
      {0x00643C90, {0x90, 0x3C, 0x64}},  // note-on
      {0x00003C80, {0x80, 0x3C, 0x00}},  // note-off
      {0x007F07B3, {0xB3, 0x07, 0x7F}},  // control change on channel 4
      {0x005513C0, {0xC0, 0x13}},        // program change: two bytes, the third is not sent
  };
  std::vector<Message> expected;
  for (const auto& [message, wire] : sent) {
    EXPECT_EQ(layer.ShortMsg(handle, message), midi::kNoError) << std::hex << message;
    expected.push_back(wire);
  }
  EXPECT_THAT(capture_.WaitForMessages(expected.size(), testing_support::kArrival),
              ElementsAreArray(expected));
}

}  // namespace
