// Plays 10,000 messages through the real path, MidiOut to the output layer to the embedded
// synthesizer to its audio stream, and counts the audio thread's late periods: gaps between
// the starts of two periods longer than the buffer. README.md says what it plays and how to
// run it.
//
//   stress_run pulseaudio|pipewire|jack PERIOD
//
// PulseAudio and PipeWire are the environment's (PULSE_SERVER, XDG_RUNTIME_DIR); JACK is a
// server the run starts itself. The other servers are named where nothing answers.
#include <fluidsynth.h>
#include <jack/jack.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_server.h"
#include "midi/midi_out.h"
#include "midi/output/synth/period_log.h"
#include "midi/output/system_output_layer.h"
#include "toolkit/message_box.h"

namespace {

using midi::output::PeriodLog;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 10000;
constexpr int16_t kChannel = 0;
constexpr int16_t kLowestKey = 36;
constexpr int kKeys = 65;
constexpr int16_t kVelocity = 100;
constexpr auto kSweepStep = std::chrono::milliseconds(4);  // a fast sweep of the mouse
constexpr int kHeldSteps = 30;  // each note rings this many steps before its release
constexpr int kNotesPerProgram = 50;
constexpr int kNotesPerMutePass = 500;
constexpr int kTuneStartNote = 1500;
constexpr int16_t kTuneInstrument = 9;
// Where the stream does not say how many periods it keeps, or its rate.
constexpr int kDefaultPeriods = 2;
constexpr double kDefaultRate = 48000;
constexpr const char* kNowhere = "virelo-stress-no-such-server";

// FluidSynth's last warning, which the synth itself drops: it says why a message failed.
std::string gWarning;
void KeepWarning(int /*level*/, const char* message, void* /*data*/) { gWarning = message; }

// Failures are counted, never shown: nobody is there to close a box.
class CountingBox : public toolkit::MessageBox {
 public:
  void Show(std::string_view prompt) override {
    if (shown_++ == 0) std::cerr << "first failure: " << prompt << " (" << gWarning << ")\n";
  }
  int shown_ = 0;
};

// Counts the JACK server's xruns through a client of its own.
class XrunCounter {
 public:
  bool Open() {
    client_ = jack_client_open("virelo-stress-xruns", JackNoStartServer, nullptr);
    if (client_ == nullptr) return false;
    jack_set_xrun_callback(
        client_,
        [](void* count) {
          static_cast<std::atomic<int>*>(count)->fetch_add(1);
          return 0;
        },
        &xruns_);
    return jack_activate(client_) == 0;
  }
  ~XrunCounter() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  XrunCounter() = default;
  XrunCounter(const XrunCounter&) = delete;
  XrunCounter& operator=(const XrunCounter&) = delete;
  int Count() const { return xruns_.load(); }

 private:
  jack_client_t* client_ = nullptr;
  std::atomic<int> xruns_{0};
};

// The messages a user's busy minute makes: sweeps up and down over every key with notes that
// ring on, a new instrument every 50 notes, mute-strip passes and the tune's start.
class Stress {
 public:
  explicit Stress(midi::MidiOut& out, PeriodLog& log) : out_(out), log_(log) {
    for (int16_t program = 0; program < 128; ++program) programs_.push_back(program);
    std::shuffle(programs_.begin(), programs_.end(), std::mt19937(10));
  }

  void Play() {
    auto next = Clock::now();
    std::vector<int16_t> ringing;
    for (int note = 0; sent_ < kMessages; ++note) {
      const int16_t key = SweepKey(note);
      out_.NoteOn(kChannel, key, kVelocity);
      ++sent_;
      ringing.push_back(key);
      if (ringing.size() > kHeldSteps) {
        out_.NoteOff(kChannel, ringing.front());
        ringing.erase(ringing.begin());
        ++sent_;
      }
      if (note % kNotesPerProgram == kNotesPerProgram - 1) ChangeProgram(NextProgram());
      if (note == kTuneStartNote) ChangeProgram(kTuneInstrument);
      if (note % kNotesPerMutePass == kNotesPerMutePass - 1) {
        MutePass();
        ringing.clear();
      }
      if (note % 25 == 0) polyphony_ = std::max(polyphony_, log_.ActiveVoices());
      next += kSweepStep;
      std::this_thread::sleep_until(next);
    }
    MutePass();
  }
  [[nodiscard]] int Polyphony() const { return polyphony_; }

 private:
  static int16_t SweepKey(int note) {
    const int place = note % (2 * (kKeys - 1));
    return static_cast<int16_t>(kLowestKey + (place < kKeys ? place : 2 * (kKeys - 1) - place));
  }
  int16_t NextProgram() {
    const int16_t program = programs_[programIndex_ % programs_.size()];
    ++programIndex_;
    return program;
  }
  void ChangeProgram(int16_t program) {
    out_.ProgramChange(kChannel, 0, program);
    sent_ += 2;  // bank select and program change
  }
  void MutePass() {
    for (int16_t key = kLowestKey; key < kLowestKey + kKeys; ++key) out_.NoteOff(kChannel, key);
    sent_ += kKeys;
  }

  midi::MidiOut& out_;
  PeriodLog& log_;
  std::vector<int16_t> programs_;
  std::size_t programIndex_ = 0;
  int sent_ = 0;
  int polyphony_ = 0;
};

std::string ReadLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// How often the thread was preempted, from its status file.
std::string Preemptions(const std::filesystem::path& task) {
  std::ifstream in(task / "status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("nonvoluntary_ctxt_switches:")) return line.substr(line.find(':') + 2);
  }
  return "?";
}

// Each thread of this process that runs at real-time priority, as "name FIFO/prio", with
// the times it was preempted.
std::string RealtimeThreads() {
  std::ostringstream found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t tid = std::stoi(task.path().filename().string());
    const int policy = sched_getscheduler(tid);
    if (policy != SCHED_FIFO && policy != SCHED_RR) continue;
    sched_param param{};
    sched_getparam(tid, &param);
    found << (found.tellp() > 0 ? ", " : "") << ReadLine(task.path() / "comm")
          << (policy == SCHED_FIFO ? " FIFO/" : " RR/") << param.sched_priority << " ("
          << Preemptions(task.path()) << " preempted)";
  }
  return found.tellp() > 0 ? found.str() : "none";
}

double Percentile(std::vector<int64_t> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return static_cast<double>(values[at]);
}

struct Figures {
  std::size_t periods = 0;
  int late = 0;
  double worstGapMs = 0;
  double renderP50Us = 0;
  double renderP99Us = 0;
  double renderMaxUs = 0;
};

// The periods from `fromNs` on; a gap before a period that followed a sleep is no dropout.
Figures Measure(const std::vector<PeriodLog::Period>& periods, int64_t fromNs, int64_t bufferNs) {
  Figures figures;
  std::vector<int64_t> renders;
  int64_t previous = -1;
  int64_t worstGap = 0;
  for (const PeriodLog::Period& period : periods) {
    if (period.startNs < fromNs) continue;
    renders.push_back(period.renderNs);
    if (previous >= 0 && !period.afterSleep) {
      const int64_t gap = period.startNs - previous;
      worstGap = std::max(worstGap, gap);
      if (gap > bufferNs) ++figures.late;
    }
    previous = period.startNs;
  }
  figures.periods = renders.size();
  figures.worstGapMs = static_cast<double>(worstGap) / 1e6;
  figures.renderP50Us = Percentile(renders, 0.5) / 1e3;
  figures.renderP99Us = Percentile(renders, 0.99) / 1e3;
  figures.renderMaxUs = renders.empty() ? 0 : Percentile(renders, 1.0) / 1e3;
  return figures;
}

}  // namespace

// Only the server under test answers the synth: the others' variables name nothing.
void HideOtherServers(const std::string& server) {
  if (server != "pulseaudio") setenv("PULSE_SERVER", "unix:/nonexistent/virelo-stress", 1);
  if (server != "pipewire") setenv("PIPEWIRE_REMOTE", kNowhere, 1);
  if (server != "jack") setenv("JACK_DEFAULT_SERVER", kNowhere, 1);
}

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: stress_run pulseaudio|pipewire|jack PERIOD\n";
    return 2;
  }
  const std::string serverName = argv[1];
  const int period = std::stoi(argv[2]);
  const bool jack = serverName == "jack";
  HideOtherServers(serverName);
  // As the program does: the synth joins a JACK server that runs, never starts one.
  setenv("JACK_NO_START_SERVER", "1", 0);

  std::optional<testing_support::JackServer> server;
  XrunCounter xruns;
  if (jack) {
    server.emplace(testing_support::JackServerOptions{.period = period, .realtime = true});
    if (!server->Start() || !xruns.Open()) {
      std::cerr << server->Failure() << "\n";
      return 2;
    }
  }

  PeriodLog log(1U << 20);
  midi::output::SystemOutputLayer layer("/nonexistent/virelo", std::nullopt,
                                        {.periodSize = period, .periodLog = &log});
  CountingBox box;
  midi::MidiOut out(layer, box);
  const std::optional<midi::output::AudioOutput> audio =
      out.OpenDevice(-1) == 0 ? std::nullopt : layer.SynthAudio();
  if (!audio || audio->driver.empty()) {
    std::cerr << "the synth did not start on " << serverName << "\n";
    return 2;
  }
  fluid_set_log_function(FLUID_WARN, KeepWarning, nullptr);
  // The first instrument's samples load at its first message, before the run.
  out.ProgramChange(kChannel, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const int64_t startNs = PeriodLog::NowNs();
  Stress stress(out, log);
  stress.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string realtime = RealtimeThreads();
  const int serverXruns = xruns.Count();
  out.CloseDevice();  // stops the driver, so the log is complete

  // The buffer the stream keeps at the rate it plays; the row names the stream the synth
  // got, so a run that fell through to another one shows it.
  const int periods = audio->periods > 0 ? audio->periods : kDefaultPeriods;
  const double rate = audio->sampleRate > 0 ? audio->sampleRate : kDefaultRate;
  const auto bufferNs = static_cast<int64_t>(periods * period / rate * 1e9);
  const Figures figures = Measure(log.Periods(), startNs, bufferNs);
  std::printf("| %s | %s | %d | %zu | %d | %.2f | %s | %.0f / %.0f / %.0f | %d | %d | %s | %s |\n",
              serverName.c_str(), audio->driver.c_str(), period, figures.periods, figures.late,
              figures.worstGapMs, jack ? std::to_string(serverXruns).c_str() : "-",
              figures.renderP50Us, figures.renderP99Us, figures.renderMaxUs, stress.Polyphony(),
              box.shown_, realtime.c_str(), ReadLine("/proc/loadavg").c_str());
  return 0;
}
