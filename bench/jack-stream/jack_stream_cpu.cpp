// What the synthesizer's JACK stream costs in CPU, beside a floor: a bare JACK client that
// renders FluidSynth in its process callback every cycle, as FluidSynth's own JACK driver does.
// Each runs 10 s at rest and 10 s with a note held, on a dummy jackd of its own, at real-time
// priority as a user's server runs. Last, the stream's 10 s with its server killed.
//
//   jack_stream_cpu [PERIOD [no-realtime]]   the server's period in frames, 64 by default
#include <fluidsynth.h>
#include <jack/jack.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "jack_server.h"
#include "midi/output/audio/jack_stream.h"
#include "midi/output/synth/soundfont_search.h"

namespace {

using std::chrono::seconds;
constexpr auto kSpan = seconds(10);
constexpr int kNote = 69;
constexpr double kIdleSeconds = 1;

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// FluidSynth as a period source, idle after a second of silence with no message, as the
// synthesizer's renderer is.
class SynthSource : public midi::output::PeriodSource {
 public:
  SynthSource(fluid_synth_t* synth, double rate)
      : synth_(synth), idleFrames_(static_cast<int64_t>(rate * kIdleSeconds)) {}
  void NoteOn() { Message(fluid_synth_noteon(synth_, 0, kNote, 100)); }
  void NoteOff() { Message(fluid_synth_noteoff(synth_, 0, kNote)); }

  bool Render(int frames, float* left, float* right) noexcept override {
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
    const uint32_t messages = messages_.load();
    bool silent = messages == seen_.load(std::memory_order_relaxed);
    seen_.store(messages, std::memory_order_relaxed);
    for (int i = 0; i < frames && silent; ++i) silent = left[i] == 0 && right[i] == 0;
    silentFrames_ = silent ? silentFrames_ + frames : 0;
    return silentFrames_ >= idleFrames_;
  }
  [[nodiscard]] bool MessageSinceIdle() const noexcept override {
    return messages_.load() != seen_.load(std::memory_order_relaxed);
  }

 private:
  void Message(int /*result*/) { messages_.fetch_add(1); }

  fluid_synth_t* synth_;
  int64_t idleFrames_;
  std::atomic<uint32_t> messages_{0};
  std::atomic<uint32_t> seen_{0};
  int64_t silentFrames_ = 0;
};

// The floor: FluidSynth rendered into two ports every cycle.
struct Floor {
  jack_client_t* client = nullptr;
  jack_port_t* left = nullptr;
  jack_port_t* right = nullptr;
  fluid_synth_t* synth = nullptr;

  static int Process(jack_nframes_t frames, void* self) {
    auto& floor = *static_cast<Floor*>(self);
    auto* l = static_cast<float*>(jack_port_get_buffer(floor.left, frames));
    auto* r = static_cast<float*>(jack_port_get_buffer(floor.right, frames));
    fluid_synth_write_float(floor.synth, static_cast<int>(frames), l, 0, 1, r, 0, 1);
    return 0;
  }
};

struct Figures {
  double restMs;
  double heldMs;
};

template <typename NoteOn, typename NoteOff>
Figures Measure(NoteOn noteOn, NoteOff noteOff) {
  std::this_thread::sleep_for(seconds(2));  // past the first second's idle wait
  double began = CpuMs();
  std::this_thread::sleep_for(kSpan);
  const double rest = CpuMs() - began;
  noteOn();
  began = CpuMs();
  std::this_thread::sleep_for(kSpan);
  const double held = CpuMs() - began;
  noteOff();
  return {rest, held};
}

fluid_synth_t* MakeSynth(fluid_settings_t* settings, double rate, const std::string& soundFont) {
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_sfload(synth, soundFont.c_str(), 1);
  return synth;
}

// A stream whose server has gone tries to join one again, at most twice a second.
double CpuWithTheServerGone(testing_support::JackServer& server) {
  const auto audio = midi::output::OpenJackStream({});
  if (!audio) return 0;
  server.Kill();
  std::this_thread::sleep_for(seconds(2));  // past the first, quicker tries
  const double began = CpuMs();
  std::this_thread::sleep_for(kSpan);
  return CpuMs() - began;
}

}  // namespace

int main(int argc, char** argv) {
  const int period = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 64;
  const std::optional<std::filesystem::path> soundFont =
      midi::output::FindSoundFont("/nonexistent");
  if (!soundFont) return std::fprintf(stderr, "no SoundFont\n"), 1;
  const bool realtime = argc <= 2 || std::string(argv[2]) != "no-realtime";
  testing_support::JackServer server({.period = period, .realtime = realtime});
  if (!server.Start()) return std::fprintf(stderr, "%s\n", server.Failure().c_str()), 1;
  fluid_settings_t* settings = new_fluid_settings();

  Figures stream{};
  {
    auto audio = midi::output::OpenJackStream({});
    if (!audio) return std::fprintf(stderr, "no stream\n"), 1;
    fluid_synth_t* synth = MakeSynth(settings, audio->SampleRate(), soundFont->string());
    SynthSource source(synth, audio->SampleRate());
    audio->Start(source);
    stream = Measure([&] { source.NoteOn(); }, [&] { source.NoteOff(); });
    audio.reset();
    delete_fluid_synth(synth);
  }

  Floor floor;
  floor.client = jack_client_open("floor", JackNoStartServer, nullptr);
  floor.synth = MakeSynth(settings, jack_get_sample_rate(floor.client), soundFont->string());
  floor.left =
      jack_port_register(floor.client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  floor.right =
      jack_port_register(floor.client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(floor.client, &Floor::Process, &floor);
  jack_activate(floor.client);
  jack_connect(floor.client, jack_port_name(floor.left), "system:playback_1");
  jack_connect(floor.client, jack_port_name(floor.right), "system:playback_2");
  const Figures bare = Measure([&] { fluid_synth_noteon(floor.synth, 0, kNote, 100); },
                               [&] { fluid_synth_noteoff(floor.synth, 0, kNote); });
  jack_client_close(floor.client);
  delete_fluid_synth(floor.synth);
  delete_fluid_settings(settings);
  const double gone = CpuWithTheServerGone(server);

  std::printf("JACK dummy server, %d frames%s, CPU of the process per 10 s\n", period,
              realtime ? ", real-time" : "");
  std::printf("%-34s %8s %8s\n", "", "at rest", "held");
  std::printf("%-34s %6.0f ms %6.0f ms\n", "the stream (OpenJackStream)", stream.restMs,
              stream.heldMs);
  std::printf("%-34s %6.0f ms %6.0f ms\n", "floor: bare client, every cycle", bare.restMs,
              bare.heldMs);
  std::printf("%-34s %6.0f ms\n", "the stream, its server gone", gone);
  return 0;
}
