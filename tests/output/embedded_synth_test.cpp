// The embedded synthesizer, rendered offline: what it plays is measured in its samples.
#include "midi/output/synth/embedded_synth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "audio_measures.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"

namespace {

namespace fs = std::filesystem;
using midi::output::EmbeddedSynth;
using testing_support::FundamentalHz;
using testing_support::Rms;

// Packs a message for channel 0 with the status in the lowest byte, the note in the next and the
// velocity above it: NoteOn(60, 100) is 0x00643C90.
constexpr uint32_t NoteOn(int note, int velocity) {
  return 0x90 | static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(velocity) << 16;
}
constexpr uint32_t NoteOff(int note) { return 0x80 | static_cast<uint32_t>(note) << 8; }

class EmbeddedSynthTest : public testing::Test {
 protected:
  void SetUp() override {
    soundFont_ = midi::output::FindSoundFont("/nonexistent/virelo");
    // Skipping in SetUp keeps the test body from running, so OpenOffline can dereference
    // soundFont_ without a check.
    if (!soundFont_) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  }

  std::unique_ptr<EmbeddedSynth> OpenOffline(midi::output::SynthOptions options = {}) {
    // With audio off, the tests draw the sound themselves through Render, and time is counted in
    // rendered frames rather than by the clock. A failed open does not stop the test here, so
    // callers assert the pointer before they use it.
    options.audio = false;
    midi::output::SynthOrError opened = EmbeddedSynth::Open(*soundFont_, options);
    EXPECT_EQ(opened.error, midi::kNoError) << midi::output::LastSynthError();
    return std::move(opened.synth);
  }

  static uint32_t Send(EmbeddedSynth& synth, uint32_t message) {
    return synth.Send(midi::ToWireBytes(message));
  }

  // The left channel of the next `seconds` of sound.
  static std::vector<float> Render(EmbeddedSynth& synth, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * synth.Audio().sampleRate);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    synth.Render(left, right);
    return left;
  }

  // The level from `from` to `to` seconds into `sound`.
  static double Level(const EmbeddedSynth& synth, const std::vector<float>& sound, double from,
                      double to) {
    // subspan does no bounds check, so the end of the range must not lie beyond the rendered
    // length.
    const double rate = synth.Audio().sampleRate;
    return Rms(std::span(sound).subspan(static_cast<std::size_t>(from * rate),
                                        static_cast<std::size_t>((to - from) * rate)));
  }

  std::optional<fs::path> soundFont_;
};

struct PitchCase {
  int note;
  double hz;
};

class EmbeddedSynthPitchTest : public EmbeddedSynthTest,
                               public testing::WithParamInterface<PitchCase> {};

TEST_P(EmbeddedSynthPitchTest, PlaysTheNoteAtItsEqualTemperedPitch) {
  const std::unique_ptr<EmbeddedSynth> synth = OpenOffline();
  ASSERT_TRUE(synth);
  ASSERT_EQ(Send(*synth, NoteOn(GetParam().note, 100)), midi::kNoError);
  const std::vector<float> sound = Render(*synth, 0.5);
  // Past the attack, where the tone has settled.
  const std::span<const float> settled = std::span(sound).subspan(sound.size() * 2 / 5);
  // One percent is 4.4 Hz at 440 Hz, well under the step of about 6 percent to the next semitone,
  // so a neighbouring note fails.
  EXPECT_NEAR(FundamentalHz(settled, synth->Audio().sampleRate), GetParam().hz,
              GetParam().hz / 100);
}

INSTANTIATE_TEST_SUITE_P(AAndTheOctaveAbove, EmbeddedSynthPitchTest,
                         testing::Values(PitchCase{69, 440.0}, PitchCase{81, 880.0}));

class EmbeddedSynthReleaseTest : public EmbeddedSynthTest,
                                 public testing::WithParamInterface<uint32_t> {};

TEST_P(EmbeddedSynthReleaseTest, ReleasingTheKeyLetsTheSoundDie) {
  // Both synthesizers go through the same note and the same 0.3 seconds, and only one gets the
  // release. A held piano note fades by itself, so the released sound is measured against the held
  // one rather than against a fixed level.
  const std::unique_ptr<EmbeddedSynth> held = OpenOffline();
  const std::unique_ptr<EmbeddedSynth> released = OpenOffline();
  ASSERT_TRUE(held && released);
  for (EmbeddedSynth* synth : {held.get(), released.get()}) {
    Send(*synth, NoteOn(60, 100));
    Render(*synth, 0.3);
  }
  EXPECT_EQ(Send(*released, GetParam()), midi::kNoError);
  const std::vector<float> stillHeld = Render(*held, 1.0);
  const std::vector<float> afterRelease = Render(*released, 1.0);

  EXPECT_LT(Level(*released, afterRelease, 0.9, 1.0), 0.2 * Level(*held, stillHeld, 0.9, 1.0));
  EXPECT_EQ(Send(*released, GetParam()), midi::kNoError) << "releasing a silent key is no error";
}

// 0x00003C80 is a note-off for note 60 and NoteOn(60, 0) is 0x00003C90; MIDI takes a note-on at
// velocity 0 as a note-off.
INSTANTIATE_TEST_SUITE_P(NoteOffAndNoteOnAtVelocityZero, EmbeddedSynthReleaseTest,
                         testing::Values(0x00003C80u, NoteOn(60, 0)));

TEST_F(EmbeddedSynthTest, AProgramChangeChangesTheInstrument) {
  const std::unique_ptr<EmbeddedSynth> piano = OpenOffline();
  const std::unique_ptr<EmbeddedSynth> organ = OpenOffline();
  ASSERT_TRUE(piano && organ);
  ASSERT_EQ(Send(*organ, 0x000013C0), midi::kNoError);  // program 19: church organ
  // How much of its early level a held note keeps after two seconds: a piano string dies
  // away, an organ pipe does not.
  const auto kept = [](EmbeddedSynth& synth) {
    Send(synth, NoteOn(60, 100));
    const std::vector<float> sound = Render(synth, 2.0);
    // A ratio of two levels from the same sound cancels how loud the instrument is, and starting
    // at 0.1 seconds leaves out the very start of the note.
    return Level(synth, sound, 1.8, 2.0) / Level(synth, sound, 0.1, 0.3);
  };
  EXPECT_LT(kept(*piano), 0.5 * kept(*organ));
}

TEST_F(EmbeddedSynthTest, TheDrumChannelPlaysItsKitFromItsFirstNote) {
  const std::unique_ptr<EmbeddedSynth> synth = OpenOffline();
  ASSERT_TRUE(synth);
  // The low four bits of the status byte are the channel, counted from 0, so 9 is the tenth, which
  // General MIDI gives to percussion; the message is 0x00642699. No program change is sent before
  // it.
  constexpr uint32_t kSnareOnTheDrumChannel = NoteOn(38, 100) | 0x09;
  ASSERT_EQ(Send(*synth, kSnareOnTheDrumChannel), midi::kNoError);
  const std::vector<float> sound = Render(*synth, 0.2);
  EXPECT_GT(Level(*synth, sound, 0.0, 0.2), 0.01);
}

// FluidSynth frees a voice only while it renders, and takes the voice of a sounding note at
// most once a period: unrendered, a few notes beyond its polyphony leave it no voice at all.
TEST_F(EmbeddedSynthTest, ANoteWithoutAVoiceIsNoErrorAndTheNextNotePlaysOnceOneIsFree) {
  constexpr int kVoices = 4;
  constexpr int kLowest = 40;
  // That is 16 notes, 40 to 55, for 4 voices, sent with no Render between them so that no voice
  // comes free.
  constexpr int kNotes = 4 * kVoices;
  const std::unique_ptr<EmbeddedSynth> synth = OpenOffline({.polyphony = kVoices});
  ASSERT_TRUE(synth);
  for (int note = kLowest; note < kLowest + kNotes; ++note)
    EXPECT_EQ(Send(*synth, NoteOn(note, 100)), midi::kNoError) << "note " << note;

  for (int note = kLowest; note < kLowest + kNotes; ++note) Send(*synth, NoteOff(note));
  // Rendering lets the released notes die and gives their voices back; without it the next note
  // could find none.
  Render(*synth, 2.0);
  ASSERT_EQ(Send(*synth, NoteOn(69, 100)), midi::kNoError);
  const std::vector<float> sound = Render(*synth, 0.5);
  // 440 Hz is the pitch of note 69 and of none of the notes 40 to 55, so a leftover voice cannot
  // pass for the new note.
  EXPECT_NEAR(
      FundamentalHz(std::span(sound).subspan(sound.size() * 2 / 5), synth->Audio().sampleRate),
      440.0, 4.4);
}

TEST_F(EmbeddedSynthTest, RefusesDataBytesAbove127) {
  const std::unique_ptr<EmbeddedSynth> synth = OpenOffline();
  ASSERT_TRUE(synth);
  // 200 fits in the velocity byte, but MIDI data bytes stop at 127 because the top bit marks a
  // status byte.
  EXPECT_EQ(Send(*synth, NoteOn(60, 200)), midi::kInvalidParameter);
}

// Uses no fixture, so it also runs where no SoundFont is installed.
TEST(EmbeddedSynthOpenTest, AFileThatIsNoSoundFontFailsWithoutPrinting) {
  const fs::path notSoundFont =
      fs::temp_directory_path() / ("virelo-not-a-soundfont-" + std::to_string(getpid()) + ".sf2");
  // The temporary stream is destroyed at the end of the statement, so the text is written out and
  // the file closed before Open reads it.
  std::ofstream(notSoundFont) << "this is not RIFF data";

  testing::internal::CaptureStderr();
  const midi::output::SynthOrError opened = EmbeddedSynth::Open(notSoundFont, {.audio = false});
  const std::string printed = testing::internal::GetCapturedStderr();
  fs::remove(notSoundFont);

  EXPECT_EQ(opened.error, midi::kNoSoundFont);
  EXPECT_FALSE(opened.synth);
  EXPECT_EQ(printed, "");
  EXPECT_NE(midi::output::LastSynthError(), "");
}

}  // namespace
