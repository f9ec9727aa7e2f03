// The built-in synthesizer on a PipeWire desktop of the test's own: it finds its sound with
// no setting, plays in tune, and its audio thread rests while the piano is silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "audio_measures.h"
#include "midi/output/synth/embedded_synth.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/result_codes.h"
#include "midi/short_message.h"
#include "monitor_recording.h"
#include "pipewire_server.h"
#include "thread_activity.h"

namespace {

using midi::output::EmbeddedSynth;
using testing_support::MonitorRecording;
using testing_support::PipeWireServer;
using namespace std::chrono_literals;

constexpr double kRate = MonitorRecording::kSampleRate;
// -50 dBFS: the first sample this loud is where a note starts.
constexpr float kOnsetLevel = 0.003f;
// How long a test waits for what PipeWire should do in well under a second.
constexpr auto kDeadline = 10s;
// The stretch over which the synth's threads are watched for rest: a thread that renders
// 128 frames at a time is switched out over a hundred times in it.
constexpr auto kWatch = 500ms;
constexpr uint64_t kRestingSwitches = 10;

constexpr uint32_t NoteOn(int note, int velocity) {
  return 0x90 | static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(velocity) << 16;
}

bool Loud(float sample) { return std::fabs(sample) >= kOnsetLevel; }

// The first loud sample from `from` on.
std::optional<std::size_t> Onset(std::span<const float> samples, std::size_t from) {
  const auto loud =
      std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(), Loud);
  if (loud == samples.end()) return std::nullopt;
  return static_cast<std::size_t>(loud - samples.begin());
}

// Where the first stretch of `seconds` without a loud sample, from `from` on, ends.
std::optional<std::size_t> SilenceEnd(std::span<const float> samples, std::size_t from,
                                      double seconds) {
  const auto length = static_cast<std::size_t>(seconds * kRate);
  std::size_t quiet = 0;
  for (std::size_t index = from; index < samples.size(); ++index) {
    quiet = Loud(samples[index]) ? 0 : quiet + 1;
    if (quiet == length) return index + 1;
  }
  return std::nullopt;
}

class PipeWireSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string notInstalled = PipeWireServer::NotInstalled();
    if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
    soundFont_ = midi::output::FindSoundFont("/nonexistent/virelo");
    if (!soundFont_) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
    // As the program does: the synth joins a JACK server that runs, never starts one.
    setenv("JACK_NO_START_SERVER", "1", 1);
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    ASSERT_TRUE(recording_.Start(server_.PulseServer(), PipeWireServer::kSinkMonitor))
        << recording_.Failure();
  }

  // Opens the synth as the program does, with its default settings, and notes its threads.
  void OpenSynth() {
    const std::set<int> before = testing_support::ThreadIds();
    midi::output::SynthOrError opened = EmbeddedSynth::Open(*soundFont_, {});
    ASSERT_EQ(opened.error, midi::kNoError) << midi::output::LastSynthError();
    synth_ = std::move(opened.synth);
    for (const int id : testing_support::ThreadIds()) {
      if (!before.contains(id)) synthThreads_.insert(id);
    }
  }

  void Send(uint32_t message) {
    ASSERT_EQ(synth_->Send(midi::ToWireBytes(message)), midi::kNoError);
  }

  // Records until a note sounds after sample `from` and `seconds` of it are in; its start.
  std::optional<std::size_t> RecordNote(std::size_t from, double seconds) {
    std::optional<std::size_t> onset;
    recording_.RecordUntil(
        [&](std::span<const float> samples) {
          onset = Onset(samples, from);
          return onset && samples.size() >= *onset + static_cast<std::size_t>(seconds * kRate);
        },
        kDeadline);
    return onset;
  }

  // Records until, after a note that started at `onset`, half a second of silence and
  // then a new note came; the new note's start.
  std::optional<std::size_t> RecordNoteAfterSilence(std::size_t onset) {
    std::optional<std::size_t> next;
    recording_.RecordUntil(
        [&](std::span<const float> samples) {
          const std::optional<std::size_t> silenceEnd = SilenceEnd(samples, onset, 0.5);
          next = silenceEnd ? Onset(samples, *silenceEnd) : std::nullopt;
          return next.has_value();
        },
        kDeadline);
    return next;
  }

  // Plays note 69 and checks that it reaches the sink at 440 Hz.
  void ExpectA440() {
    Send(NoteOn(69, 100));
    const std::optional<std::size_t> onset = RecordNote(0, 0.6);
    ASSERT_TRUE(onset) << "nothing reached the sink within 10 s through the "
                       << synth_->Audio().driver << " driver";
    // Past the attack, where the tone has settled.
    const std::span<const float> settled = recording_.Samples().subspan(
        *onset + static_cast<std::size_t>(0.2 * kRate), static_cast<std::size_t>(0.4 * kRate));
    EXPECT_NEAR(testing_support::FundamentalHz(settled, kRate), 440.0, 4.4)
        << "through the " << synth_->Audio().driver << " driver";
  }

  // How often the synth's threads were switched out while `watch` passed.
  uint64_t SwitchesOver(std::chrono::milliseconds watch) {
    const uint64_t before = testing_support::ContextSwitches(synthThreads_);
    std::this_thread::sleep_for(watch);
    return testing_support::ContextSwitches(synthThreads_) - before;
  }

  PipeWireServer server_;  // declared first so it stops after its clients have left
  MonitorRecording recording_;
  std::optional<std::filesystem::path> soundFont_;
  std::unique_ptr<EmbeddedSynth> synth_;
  std::set<int> synthThreads_;
};

TEST_F(PipeWireSoundTest, NoteA4SoundsAt440HzThroughTheDefaultSink) {
  ASSERT_NO_FATAL_FAILURE(OpenSynth());
  EXPECT_EQ(synth_->Audio().sampleRate, 48000) << "the synth is not made at the graph's rate";
  ExpectA440();
}

TEST_F(PipeWireSoundTest, WithoutPipeWirePulseItSoundsThroughPipeWiresOwnApi) {
  setenv("PULSE_SERVER", "unix:/nonexistent/virelo", 1);  // no PulseAudio server answers
  ASSERT_NO_FATAL_FAILURE(OpenSynth());
  ASSERT_EQ(synth_->Audio().driver, "pipewire");
  ExpectA440();
}

TEST_F(PipeWireSoundTest, TheSynthRestsAfterASecondOfSilenceAndTheNextKeyWakesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenSynth());
  Send(NoteOn(69, 100));
  const std::optional<std::size_t> onset = RecordNote(0, 0.1);
  ASSERT_TRUE(onset);
  const std::string driver = synth_->Audio().driver;
  EXPECT_GT(SwitchesOver(kWatch), kRestingSwitches) << "the " << driver << " driver renders";
  Send(NoteOn(69, 0));

  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  uint64_t switches = 0;
  while ((switches = SwitchesOver(kWatch)) > kRestingSwitches &&
         std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_LE(switches, kRestingSwitches)
      << "the " << driver << " driver's threads still run 10 s after the note ended";

  Send(NoteOn(69, 100));
  EXPECT_TRUE(RecordNoteAfterSilence(*onset)) << "the key after the silence did not sound";
}

}  // namespace
