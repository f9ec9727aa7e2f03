// How long one NoteOn takes through MidiOut, from the call to its return: to the embedded
// synthesizer, rendered offline or by its audio driver, and to a JACK port.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "jack_capture.h"
#include "jack_server.h"
#include "midi/midi_out.h"
#include "midi/output/synth/soundfont_search.h"
#include "midi/output/system_output_layer.h"
#include "single_call_statistics.h"
#include "support/offline_synth_layer.h"
#include "toolkit/message_box.h"

namespace {

using Clock = std::chrono::steady_clock;
using midi::output::SystemOutputLayer;

constexpr int16_t kChannel = 0;
constexpr int16_t kNote = 60;
constexpr int16_t kVelocity = 100;
constexpr int16_t kAllSoundOff = 120;
constexpr auto kArrival = std::chrono::seconds(1);
// Longer than one audio period (128 frames at 44.1 kHz), so the driver renders in between,
// and so each note, like a key pressed by a hand, comes to a thread that has been idle.
constexpr auto kAudioPeriod = std::chrono::milliseconds(3);
// One short block, in which the voices that were stopped are freed.
constexpr std::size_t kFreeingFrames = 64;
constexpr const char* kProgramFolder = "/nonexistent/virelo";

// Shows nothing; keeps the last prompt, to say why a benchmark could not run.
class SilentBox : public toolkit::MessageBox {
 public:
  void Show(std::string_view prompt) override { lastPrompt = prompt; }
  std::string lastPrompt;
};

// A MidiOut over `Layer` with the default route open, kept for all the repetitions.
template <typename Layer>
struct Rig {
  template <typename... LayerArguments>
  explicit Rig(LayerArguments&&... arguments)
      : layer(std::forward<LayerArguments>(arguments)...),
        out(layer, box),
        opened(out.OpenDevice(-1) != 0) {}
  SilentBox box;
  Layer layer;
  midi::MidiOut out;
  bool opened;
};

// The JACK server and the port the rig plays to.
struct JackRig {
  JackRig() {
    if (server.Start() && capture.Open(server.Name()))
      rig = std::make_unique<Rig<SystemOutputLayer>>(kProgramFolder, capture.PortName());
  }
  testing_support::JackServer server;
  testing_support::JackCapture capture;
  std::unique_ptr<Rig<SystemOutputLayer>> rig;
  std::size_t arrived = 0;
};

template <typename Layer, typename Between>
void TimeNoteOns(benchmark::State& state, Rig<Layer>& rig, Between between) {
  if (!rig.opened) return state.SkipWithError(rig.box.lastPrompt.c_str());
  for (auto _ : state) {
    const auto start = Clock::now();
    rig.out.NoteOn(kChannel, kNote, kVelocity);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    between();
  }
}

// Between notes, untimed, the synth is silenced and rendered, so every note finds free voices.
void BM_NoteOnToEmbeddedSynthOffline(benchmark::State& state) {
  static Rig<testing_support::OfflineSynthLayer> rig(
      midi::output::FindSoundFont(kProgramFolder).value_or(""));
  TimeNoteOns(state, rig, [] {
    rig.out.ControlChange(kChannel, kAllSoundOff, 0);
    rig.layer.Render(kFreeingFrames);
  });
}

void BM_NoteOnToEmbeddedSynthWithAudio(benchmark::State& state) {
  // As the program does: the synth joins a JACK server that runs, never starts one.
  setenv("JACK_NO_START_SERVER", "1", 0);
  static Rig<SystemOutputLayer> rig(kProgramFolder, std::nullopt);
  TimeNoteOns(state, rig, [] {
    rig.out.ControlChange(kChannel, kAllSoundOff, 0);
    std::this_thread::sleep_for(kAudioPeriod);
  });
  if (const auto audio = rig.layer.SynthAudio()) state.SetLabel(audio->driver);
}

// Each note waits, untimed, until it has reached the capture port, so every send finds
// RtMidi's buffer to the JACK thread empty.
void BM_NoteOnToJackPort(benchmark::State& state) {
  static JackRig jack;
  if (!jack.rig) return state.SkipWithError("no JACK server and port to play to");
  TimeNoteOns(state, *jack.rig, [&] {
    jack.arrived += 1;
    if (jack.capture.WaitForMessages(jack.arrived, kArrival).size() < jack.arrived)
      state.SkipWithError("a note did not arrive within a second");
  });
}

}  // namespace

BENCHMARK(BM_NoteOnToEmbeddedSynthOffline)->Apply(bench_support::SingleCalls);
BENCHMARK(BM_NoteOnToEmbeddedSynthWithAudio)->Apply(bench_support::SingleCalls);
BENCHMARK(BM_NoteOnToJackPort)->Apply(bench_support::SingleCalls);
