// The audio thread never waits for the thread that sends. A SoundFont of the test's own has
// a preset whose note-on blocks until the test lets it go, so the sending thread holds the
// synth's lock, as a program change does while its samples load, for as long as the test
// wants. Periods rendered through the driver's own callback meanwhile must still come.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "midi/output/audio/render_gate.h"
#include "midi/output/fluid_handles.h"
#include "midi/output/synth/period_renderer.h"
#include "midi/output/synth/soundfont_search.h"

namespace {

namespace fs = std::filesystem;
using midi::output::PeriodRenderer;
using midi::output::RenderGate;
using std::chrono::seconds;

// Far longer than any period takes, even on a loaded machine: a period that has not come by
// then waits for the lock.
constexpr seconds kPatience{20};
constexpr int kPiano = 1;    // the channel playing the General-MIDI piano
constexpr int kHolding = 0;  // the channel whose note-on holds the synth
constexpr int kPeriodsHeld = 50;

// A one-shot flag another thread waits for.
class Event {
 public:
  void Set() {
    const std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool WaitFor(seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return set_; });
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The SoundFont "held": one preset whose note-on signals `entered` and returns only once
// `released` is set, with the synth's lock held by the caller all the while.
struct Holding {
  Event entered;
  Event released;
};

constexpr const char* kHeldName = "held";

int HeldNoteOn(fluid_preset_t* preset, fluid_synth_t* /*synth*/, int /*chan*/, int /*key*/,
               int /*vel*/) {
  auto* holding = static_cast<Holding*>(fluid_preset_get_data(preset));
  holding->entered.Set();
  holding->released.Wait();
  return FLUID_OK;
}

fluid_sfont_t* LoadHeld(fluid_sfloader_t* loader, const char* filename) {
  if (std::string_view(filename) != kHeldName) return nullptr;
  fluid_sfont_t* sfont = new_fluid_sfont(
      [](fluid_sfont_t*) { return kHeldName; },
      [](fluid_sfont_t* font, int /*bank*/, int /*num*/) {
        return static_cast<fluid_preset_t*>(fluid_sfont_get_data(font));
      },
      nullptr, nullptr,
      [](fluid_sfont_t* font) {
        delete_fluid_preset(static_cast<fluid_preset_t*>(fluid_sfont_get_data(font)));
        delete_fluid_sfont(font);
        return 0;
      });
  fluid_preset_t* preset = new_fluid_preset(
      sfont, [](fluid_preset_t*) { return kHeldName; }, [](fluid_preset_t*) { return 0; },
      [](fluid_preset_t*) { return 0; }, HeldNoteOn, delete_fluid_preset);
  fluid_preset_set_data(preset, fluid_sfloader_get_data(loader));
  fluid_sfont_set_data(sfont, preset);
  return sfont;
}

// A stream of the test's own: a thread that runs one period through the gate each time it
// is asked to, the way a sound server's cycle calls a stream.
class PeriodThread {
 public:
  PeriodThread(PeriodRenderer& renderer, RenderGate& gate, int frames)
      : renderer_(renderer), gate_(gate), frames_(frames) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PeriodThread() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }
  PeriodThread(const PeriodThread&) = delete;
  PeriodThread& operator=(const PeriodThread&) = delete;

  // Asks for `count` more periods.
  void Ask(int count) {
    const std::lock_guard lock(mutex_);
    asked_ += count;
    changed_.notify_all();
  }
  // Waits, bounded, until every period asked for is rendered.
  bool WaitForAll(seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return rendered_ == asked_; });
  }
  // Whether period `index` (from 0) was audible.
  bool Heard(int index) {
    const std::lock_guard lock(mutex_);
    return heard_.at(static_cast<std::size_t>(index));
  }

 private:
  void Run() {
    std::vector<float> left(static_cast<std::size_t>(frames_));
    std::vector<float> right(left.size());
    std::array<float*, 2> out{left.data(), right.data()};
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return stop_ || rendered_ < asked_; });
      if (stop_) return;
      lock.unlock();
      gate_.Period(renderer_, frames_, left.data(), right.data());
      const bool heard = midi::output::Audible(frames_, 2, out.data());
      lock.lock();
      heard_.push_back(heard);
      ++rendered_;
      changed_.notify_all();
    }
  }

  PeriodRenderer& renderer_;
  RenderGate& gate_;
  const int frames_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  int rendered_ = 0;
  std::vector<bool> heard_;
  bool stop_ = false;
  std::thread thread_;
};

struct RealtimeCase {
  const char* name;
  bool sleepAllowed;  // as FluidSynth's PulseAudio and ALSA drivers; never on a server's cycle
  int frames;
};

void PrintTo(const RealtimeCase& param, std::ostream* out) { *out << param.name; }

class RealtimeTest : public testing::TestWithParam<RealtimeCase> {
 protected:
  void SetUp() override {
    const std::optional<fs::path> soundFont = midi::output::FindSoundFont("/nonexistent/virelo");
    if (!soundFont) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
    settings_.reset(new_fluid_settings());
    fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 1);
    synth_.reset(new_fluid_synth(settings_.get()));
    fluid_sfloader_t* loader = new_fluid_sfloader(LoadHeld, delete_fluid_sfloader);
    fluid_sfloader_set_data(loader, &holding_);
    fluid_synth_add_sfloader(synth_.get(), loader);
    const int gm = fluid_synth_sfload(synth_.get(), soundFont->c_str(), 0);
    const int held = fluid_synth_sfload(synth_.get(), kHeldName, 0);
    ASSERT_NE(gm, FLUID_FAILED);
    ASSERT_NE(held, FLUID_FAILED);
    fluid_synth_program_select(synth_.get(), kPiano, gm, 0, 0);
    fluid_synth_program_select(synth_.get(), kHolding, held, 0, 0);

    renderer_.emplace(synth_.get(), kIdlePeriods * GetParam().frames);
    gate_.emplace(GetParam().sleepAllowed);
    periods_.emplace(*renderer_, *gate_, GetParam().frames);
  }

  void TearDown() override {
    if (gate_) gate_->Close();
    holding_.released.Set();
    if (sender_.joinable()) sender_.join();
    periods_.reset();
  }

  // A message, as the synth's sender plays it: it takes effect, then wakes the audio thread.
  void Send(int channel, int key) {
    fluid_synth_noteon(synth_.get(), channel, key, 100);
    renderer_->MessageArrived();
    gate_->Wake();
  }

  // Waits, bounded, until the audio thread sleeps.
  bool Sleeping() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!gate_->Sleeps() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return gate_->Sleeps();
  }

  // Another thread plays the holding preset and keeps the synth's lock until TearDown.
  void HoldTheSynth() {
    sender_ = std::thread([this] { Send(kHolding, 60); });
    ASSERT_TRUE(holding_.entered.WaitFor(kPatience));
  }

  static constexpr int kIdlePeriods = 4;

  Holding holding_;
  midi::output::FluidSettings settings_;
  midi::output::FluidSynth synth_;
  std::optional<PeriodRenderer> renderer_;
  std::optional<RenderGate> gate_;
  std::optional<PeriodThread> periods_;
  std::thread sender_;
};

TEST_P(RealtimeTest, PeriodsComeWhileTheSenderHoldsTheSynth) {
  Send(kPiano, 60);
  HoldTheSynth();
  periods_->Ask(kPeriodsHeld);
  ASSERT_TRUE(periods_->WaitForAll(kPatience)) << "a period waited for the sender";
  EXPECT_TRUE(periods_->Heard(kPeriodsHeld - 1)) << "the piano note sounds on";
}

// Asleep after a silence, the thread wakes at a message and plays it in its first period;
// the sender then holds the synth, and the periods after it come all the same.
using SleepingRealtimeTest = RealtimeTest;

TEST_P(SleepingRealtimeTest, AfterASilenceTheNextMessageSoundsInTheFirstPeriod) {
  periods_->Ask(kIdlePeriods);  // the last of them answers idle
  ASSERT_TRUE(periods_->WaitForAll(kPatience));
  periods_->Ask(1);  // this one sleeps until the message
  ASSERT_TRUE(Sleeping()) << "the audio thread did not sleep through the silence";
  Send(kPiano, 60);
  HoldTheSynth();
  ASSERT_TRUE(periods_->WaitForAll(kPatience)) << "the message did not wake the audio thread";
  EXPECT_TRUE(periods_->Heard(kIdlePeriods)) << "the first period after the wake is silent";
  periods_->Ask(kPeriodsHeld);
  EXPECT_TRUE(periods_->WaitForAll(kPatience)) << "a period waited for the sender";
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };
constexpr RealtimeCase kSleeping64{"sleeping_64", true, 64};
constexpr RealtimeCase kSleeping128{"sleeping_128", true, 128};
INSTANTIATE_TEST_SUITE_P(Drivers, RealtimeTest,
                         testing::Values(kSleeping64, kSleeping128,
                                         RealtimeCase{"never_sleeping_64", false, 64}),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(Drivers, SleepingRealtimeTest, testing::Values(kSleeping64, kSleeping128),
                         kCaseName);

// Rendering stops only once the samples are silent, so a released note's sound, reverberation
// included, must fall below what is audible within a few seconds, or the thread never sleeps.
TEST(SilenceTest, AReleasedNoteFallsSilentWithinSeconds) {
  const std::optional<fs::path> soundFont = midi::output::FindSoundFont("/nonexistent/virelo");
  if (!soundFont) GTEST_SKIP() << "No General-MIDI SoundFont is installed (fluid-soundfont-gm).";
  const midi::output::FluidSettings settings(new_fluid_settings());
  fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
  const midi::output::FluidSynth synth(new_fluid_synth(settings.get()));
  ASSERT_NE(fluid_synth_sfload(synth.get(), soundFont->c_str(), 1), FLUID_FAILED);
  constexpr int kFrames = 64;
  std::array<float, kFrames> left{};
  std::array<float, kFrames> right{};
  std::array<float*, 2> out{left.data(), right.data()};
  const auto period = [&] {
    left.fill(0);
    right.fill(0);
    midi::output::MixInto(synth.get(), kFrames, 2, out.data());
    return midi::output::Audible(kFrames, 2, out.data());
  };

  fluid_synth_noteon(synth.get(), 0, 60, 127);
  for (int i = 0; i < 44100 / kFrames; ++i) period();  // a second held
  ASSERT_TRUE(period());
  fluid_synth_noteoff(synth.get(), 0, 60);
  constexpr int kFiveSeconds = 5 * 44100 / kFrames;
  int lastHeard = 0;
  for (int i = 1; i <= kFiveSeconds; ++i) {
    if (period()) lastHeard = i;
  }
  EXPECT_LT(lastHeard, kFiveSeconds * 3 / 5)
      << "still audible " << lastHeard * kFrames / 44.1 << " ms after the release";
}

}  // namespace
