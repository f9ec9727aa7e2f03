// The renderer's answer that the stream may pause: once the synth has been silent, with no
// message, for the idle frames; frames are counted, never timed.
#include "midi/output/synth/period_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "midi/output/fluid_handles.h"
#include "midi/output/synth/soundfont_search.h"

namespace {

using midi::output::PeriodRenderer;

constexpr int64_t kIdleFrames = 1000;
constexpr int kPeriod = 250;

class PeriodRendererTest : public testing::Test {
 protected:
  // One period; whether the renderer answered idle.
  bool Period() { return renderer.Render(kPeriod, left.data(), right.data()); }
  void Silence(int periods) {
    for (int i = 0; i < periods; ++i) Period();
  }

  // A synth without a SoundFont is silent, whatever it is sent.
  midi::output::FluidSettings settings{new_fluid_settings()};
  midi::output::FluidSynth synth{new_fluid_synth(settings.get())};
  PeriodRenderer renderer{synth.get(), kIdleFrames};
  std::array<float, kPeriod> left{};
  std::array<float, kPeriod> right{};
};

TEST_F(PeriodRendererTest, AnswersIdleOnceTheSynthWasSilentForTheIdleFrames) {
  Silence(3);
  EXPECT_TRUE(Period());
  EXPECT_FALSE(renderer.MessageSinceIdle());
}

TEST_F(PeriodRendererTest, NotBeforeThat) {
  Silence(2);
  EXPECT_FALSE(Period());
}

TEST_F(PeriodRendererTest, AMessageStartsTheCountAgain) {
  Silence(4);
  renderer.MessageArrived();
  EXPECT_TRUE(renderer.MessageSinceIdle()) << "the stream must go on at once";
  EXPECT_FALSE(Period()) << "the period that renders the message";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Period());
  EXPECT_FALSE(renderer.MessageSinceIdle());
  EXPECT_TRUE(Period());
}

TEST_F(PeriodRendererTest, OverwritesWhatTheBuffersHeld) {
  left.fill(1.0F);
  right.fill(-1.0F);
  Period();
  std::array<float*, 2> out{left.data(), right.data()};
  EXPECT_FALSE(midi::output::Audible(kPeriod, 2, out.data()));
}

TEST(PeriodRendererSoundTest, AnAudiblePeriodStartsTheCountAgain) {
  const std::optional<std::filesystem::path> soundFont =
      midi::output::FindSoundFont("/nonexistent/virelo");
  if (!soundFont) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  const midi::output::FluidSettings settings(new_fluid_settings());
  const midi::output::FluidSynth synth(new_fluid_synth(settings.get()));
  ASSERT_NE(fluid_synth_sfload(synth.get(), soundFont->c_str(), 1), FLUID_FAILED);
  PeriodRenderer renderer(synth.get(), kIdleFrames);
  std::array<float, kPeriod> left{};
  std::array<float, kPeriod> right{};
  for (int i = 0; i < 4; ++i) renderer.Render(kPeriod, left.data(), right.data());

  // Struck without a message counted, as between two sends: the sound alone keeps it going.
  fluid_synth_noteon(synth.get(), 0, 60, 127);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(renderer.Render(kPeriod, left.data(), right.data()));
}

}  // namespace
