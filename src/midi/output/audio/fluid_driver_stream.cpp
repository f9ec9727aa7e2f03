#include "midi/output/audio/fluid_driver_stream.h"

#include <fluidsynth.h>
#include <jack/jack.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "midi/output/audio/render_gate.h"
#include "midi/output/audio/retry_delay.h"
#include "midi/output/fluid_handles.h"
#include "midi/output/silenced_stderr.h"

namespace midi::output {
namespace {

constexpr int kPeriods = 2;
// PipeWire's graph runs at it by default, and a sound card plays it natively as a rule.
constexpr double kDefaultRate = 48000;

// ALSA's audio thread is FluidSynth's own, blocking in its writes: it may sleep. JACK's calls
// back from the server's cycle, which must be answered every period.
bool MaySleep(std::string_view driver) { return driver == "alsa"; }

bool Built(fluid_settings_t* settings, std::string_view driver) {
  std::vector<std::string> names;
  fluid_settings_foreach_option(
      settings, "audio.driver", &names, [](void* data, const char* /*name*/, const char* option) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(option);
      });
  return std::find(names.begin(), names.end(), driver) != names.end();
}

// The rate of the JACK server that runs, or nothing when none does.
std::optional<double> RunningJackRate() {
  const SilencedStderr quiet;  // libjack prints to stderr when it finds no server
  jack_client_t* client = jack_client_open("Virelo", JackNoStartServer, nullptr);
  if (client == nullptr) return std::nullopt;
  const double rate = jack_get_sample_rate(client);
  jack_client_close(client);
  return rate;
}

void Configure(fluid_settings_t* settings, std::string_view driver, const StreamRequest& request,
               double rate) {
  fluid_settings_setstr(settings, "audio.driver", std::string(driver).c_str());
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fluid_settings_setint(settings, "audio.period-size", request.periodFrames);
  fluid_settings_setint(settings, "audio.periods", kPeriods);
  fluid_settings_setstr(settings, "audio.jack.id", request.clientName.c_str());
  // Without it the synth's JACK ports stay unconnected and nothing is heard.
  fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
}

// What FluidSynth's thread uses. It outlives the stream when deleting the driver takes
// longer than the stream may wait, as it does while the driver's thread is stuck in a server
// that hangs: the thread that deletes the driver then frees it.
struct DriverState {
  explicit DriverState(bool maySleep) : gate(maySleep) {}
  RenderGate gate;
  PeriodSource* source = nullptr;
  std::atomic<bool> closed{false};
  std::atomic<bool> inPeriod{false};  // FluidSynth's thread is in Process
};

// FluidSynth's callback (new_fluid_audio_driver2). The source is called only while the
// stream is open: the stream's close sets `closed`, then waits for a period that saw it
// unset to end, which never takes long, since a period never waits but in the gate, which the
// close opens.
int Process(void* data, int frames, int /*effectCount*/, float* /*effects*/[], int outCount,
            float* out[]) {
  auto* state = static_cast<DriverState*>(data);
  state->inPeriod.store(true);
  if (!state->closed.load() && outCount >= 2)
    state->gate.Period(*state->source, frames, out[0], out[1]);
  state->inPeriod.store(false);
  return FLUID_OK;
}

class FluidDriverStream final : public AudioStream {
 public:
  FluidDriverStream(FluidSettings settings, std::string_view driver, const StreamRequest& request,
                    double rate)
      : settings_(std::move(settings)),
        state_(std::make_unique<DriverState>(MaySleep(driver))),
        audio_{std::string(driver), request.periodFrames, kPeriods, rate} {
    // Under JACK the server's period applies.
    if (driver == "jack") audio_.periodSize = audio_.periods = 0;
  }
  ~FluidDriverStream() override;
  FluidDriverStream(const FluidDriverStream&) = delete;
  FluidDriverStream& operator=(const FluidDriverStream&) = delete;

  [[nodiscard]] double SampleRate() const override { return audio_.sampleRate; }
  bool Start(PeriodSource& source) override;
  void Wake() noexcept override { state_->gate.Wake(); }
  [[nodiscard]] AudioOutput Describe() const override { return audio_; }

 private:
  FluidSettings settings_;
  std::unique_ptr<DriverState> state_;
  FluidDriver driver_;
  AudioOutput audio_;
};

bool FluidDriverStream::Start(PeriodSource& source) {
  state_->source = &source;
  const SilencedStderr quiet;
  driver_.reset(new_fluid_audio_driver2(settings_.get(), &Process, state_.get()));
  return driver_ != nullptr;
}

FluidDriverStream::~FluidDriverStream() {
  state_->closed.store(true);
  state_->gate.Close();
  while (state_->inPeriod.load()) std::this_thread::yield();
  if (!driver_) return;
  // delete_fluid_audio_driver joins FluidSynth's thread, which may be stuck in a server that
  // hangs: past kCloseLimit it is left to finish on its own, with all that thread uses.
  std::promise<void> deleted;
  std::future<void> done = deleted.get_future();
  std::thread([driver = std::move(driver_), settings = std::move(settings_),
               state = std::move(state_), deleted = std::move(deleted)]() mutable {
    const SilencedStderr quiet;
    driver.reset();
    settings.reset();
    state.reset();
    deleted.set_value();
  }).detach();
  done.wait_for(kCloseLimit);
}

}  // namespace

std::unique_ptr<AudioStream> OpenFluidDriverStream(std::string_view driver,
                                                   const StreamRequest& asked) {
  const StreamRequest request = WithPeriod(asked, kShortestPeriod);
  FluidSettings settings(new_fluid_settings());
  if (!settings || !Built(settings.get(), driver)) return nullptr;
  double rate = request.sampleRate > 0 ? request.sampleRate : kDefaultRate;
  if (driver == "jack") {
    const std::optional<double> serverRate = RunningJackRate();
    if (!serverRate) return nullptr;
    rate = *serverRate;
  }
  Configure(settings.get(), driver, request, rate);
  return std::make_unique<FluidDriverStream>(std::move(settings), driver, request, rate);
}

}  // namespace midi::output
