// The layer's bookkeeping: names, ids, handles and texts. The ports themselves are tested
// against a JACK server in jack_ports_test.
#include "midi/output/system_output_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "layer_queries.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/result_codes.h"

namespace {

using midi::output::SystemOutputLayer;
using testing_support::ErrorText;
using testing_support::ProductName;

using testing_support::kProgramFolder;
constexpr uint32_t kNoteOn = 0x00643C90;

class SystemOutputLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    // No JACK server answers to this name and none may be started, so the list holds
    // ALSA's ports at most, and a developer's own server is left alone.
    setenv("JACK_DEFAULT_SERVER", "virelo-test-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }
};

struct NameCase {
  std::optional<std::string> defaultPort;
  std::string productName;
};

class DefaultRouteNameTest : public SystemOutputLayerTest,
                             public testing::WithParamInterface<NameCase> {};

TEST_P(DefaultRouteNameTest, TheDefaultRouteIsNamedForWhatItPlays) {
  SystemOutputLayer layer(kProgramFolder, GetParam().defaultPort);
  EXPECT_EQ(ProductName(layer, midi::kMidiMapper), GetParam().productName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultRouteNameTest,
    testing::Values(NameCase{std::nullopt, "内置合成器"}, NameCase{"", "内置合成器"},
                    NameCase{"Some Synth:midi_in", "Some Synth:midi_in"},
                    // 33 bytes: cut to the ten whole characters that fit in 31 and the NUL
                    NameCase{"一二三四五六七八九十百", "一二三四五六七八九十"}));

TEST_F(SystemOutputLayerTest, ListsWithoutPrintingWhenNoMidiSystemRuns) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  testing::internal::CaptureStderr();
  layer.GetNumDevs();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SystemOutputLayerTest, RefusesDevicesAndHandlesItDoesNotHave) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  const uint32_t count = layer.GetNumDevs();
  for (const uint32_t deviceId : {count, count + 1, midi::kMidiMapper - 1}) {
    uint32_t handle = 77;
    midi::MidiOutCaps caps{};
    EXPECT_EQ(layer.Open(&handle, deviceId), midi::kBadDeviceId) << deviceId;
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(layer.GetDevCaps(deviceId, &caps, sizeof caps), midi::kBadDeviceId) << deviceId;
  }
  for (const uint32_t handle : {0u, 1u, 0xFFFFFFFFu}) {
    EXPECT_EQ(layer.ShortMsg(handle, kNoteOn), midi::kInvalidHandle) << handle;
    EXPECT_EQ(layer.Close(handle), midi::kInvalidHandle) << handle;
  }
}

TEST_F(SystemOutputLayerTest, GivesTheTextOfEveryCodeItKnowsAndNoOther) {
  SystemOutputLayer layer(kProgramFolder, std::nullopt);
  EXPECT_EQ(ErrorText(layer, midi::kInvalidHandle), *midi::ResultText(midi::kInvalidHandle));
  for (const uint32_t code : {midi::kPortGone, midi::kPortNotFound}) {
    EXPECT_EQ(ErrorText(layer, code), *midi::ResultText(code)) << "no port failed: no name to add";
  }

  std::array<char, 16> text{};
  text.fill('x');
  EXPECT_EQ(layer.GetErrorText(12345, text.data(), text.size()), midi::kBadErrorNumber);
  EXPECT_EQ(std::string(text.begin(), text.end()), std::string(text.size(), 'x'));
}

// A port that was never there is not found, and the text names it; one that went away
// while open is gone (the JACK tests).
TEST_F(SystemOutputLayerTest, TheDefaultRouteToAPortNeverListedIsNotFoundAndNamed) {
  const std::string missing = "virelo-nobody:midi_in";
  SystemOutputLayer layer(kProgramFolder, missing);
  uint32_t handle = 0;
  EXPECT_EQ(layer.Open(&handle, midi::kMidiMapper), midi::kPortNotFound);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(ErrorText(layer, midi::kPortNotFound), "找不到 MIDI 端口。（" + missing + "）");
}

TEST_F(SystemOutputLayerTest, OpensTheEmbeddedSynthOnceAsTheDefaultRoute) {
  if (!midi::output::FindSoundFont(kProgramFolder))
    GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  SystemOutputLayer layer(kProgramFolder, std::nullopt, {.audio = false});

  uint32_t handle = 0;
  ASSERT_EQ(layer.Open(&handle, midi::kMidiMapper), midi::kNoError);
  EXPECT_NE(handle, 0u);
  ASSERT_TRUE(layer.SynthAudio());
  EXPECT_EQ(layer.SynthAudio()->driver, "");
  uint32_t second = 0;
  EXPECT_EQ(layer.Open(&second, midi::kMidiMapper), midi::kAllocated);
  EXPECT_EQ(layer.ShortMsg(handle, kNoteOn), midi::kNoError);

  EXPECT_EQ(layer.Close(handle), midi::kNoError);
  EXPECT_EQ(layer.ShortMsg(handle, kNoteOn), midi::kInvalidHandle);
  EXPECT_FALSE(layer.SynthAudio());
}

}  // namespace
