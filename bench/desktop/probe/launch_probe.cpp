// One launch of a piano program on the private desktop, measured from outside as a user
// meets it: start-up, memory, CPU at rest and while notes sound, and click-to-sound. Prints
// one "name value" line per figure; times in ms, memory in KiB. Onsets are raw: the
// recorder's bias is measured apart (calibrate_recorder) and taken off by the table.
//
//   launch_probe --title TEXT --key X,Y [--key X,Y] [--mute X,Y] [--presses N] [--idle-ms MS]
//                [--sounding-ms MS --chord-key KEYSYM --sweep-to X] [--rest-ms MS]
//                [--recorder pulse|pipewire|jack] [--source NAME] [--server-pid PID ...]
//                [--snapshot FILE.ppm] -- PROGRAM [ARGS...]
//
// X,Y are in the pixels of the program's top-level window. The first key is struck once
// after the idle time (the first note after a silence), then the keys take turns. With
// --sounding-ms, the CPU used while notes sound follows: the first key held with the button
// and the chord key held on the computer keyboard, then the button held while the pointer
// sweeps from the first key to x = --sweep-to and back, each for that long. With --rest-ms,
// the CPU at rest after playing comes last, from a settling time after the sound went
// quiet. Every CPU figure is given for the program and, apart, for the sound server's
// processes named by --server-pid (the ones the caller started itself).
//
// The recorder is the default PulseAudio source's (--source: the null sink's monitor), with
// --recorder pipewire a PipeWire stream on the default sink's output, or with --recorder
// jack a JACK client that takes the programs' output ports.
#include <sys/wait.h>
#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "jack_recorder.h"
#include "monitor_recorder.h"
#include "pipewire_recorder.h"
#include "process_stats.h"
#include "x_session.h"

namespace {

constexpr float kOnsetLevel = 0.003f;  // about -50 dBFS
constexpr float kQuietLevel = 0.001f;  // -60 dBFS
constexpr double kQuietMs = 150;
constexpr double kMemoryAfterMapMs = 3000;
constexpr double kMemoryAfterNoteMs = 1000;
// After the sound went quiet: a synthesizer stops rendering after a second of silence.
constexpr double kRestSettleMs = 2000;
// The recorder rests while CPU is measured, so the server's work for it stays out of the
// figure; once it goes on again, its timing settles before the next press.
constexpr double kRecorderSettleMs = 300;

struct Point {
  int x = 0;
  int y = 0;
};

struct Options {
  std::vector<Point> keys;
  std::optional<Point> mute;
  int presses = 6;
  double idleMs = 10000;
  double soundingMs = 0;
  std::string chordKey = "a";
  int sweepTo = 0;
  double restMs = 0;
  std::string recorder = "pulse";
  std::string source = "@DEFAULT_MONITOR@";
  std::vector<pid_t> servers;
  std::string snapshot;
  std::string title;
  char** command = nullptr;
};

[[noreturn]] void Usage() {
  std::cerr << "usage: launch_probe --title TEXT --key X,Y [...] -- PROGRAM [ARGS...]\n";
  std::exit(2);
}

Point ParsePoint(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) Usage();
  return {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      options.command = argv + i + 1;
      break;
    }
    if (i + 1 >= argc) break;
    const char* value = argv[++i];
    if (arg == "--key")
      options.keys.push_back(ParsePoint(value));
    else if (arg == "--mute")
      options.mute = ParsePoint(value);
    else if (arg == "--presses")
      options.presses = std::stoi(value);
    else if (arg == "--idle-ms")
      options.idleMs = std::stod(value);
    else if (arg == "--sounding-ms")
      options.soundingMs = std::stod(value);
    else if (arg == "--chord-key")
      options.chordKey = value;
    else if (arg == "--sweep-to")
      options.sweepTo = std::stoi(value);
    else if (arg == "--rest-ms")
      options.restMs = std::stod(value);
    else if (arg == "--recorder")
      options.recorder = value;
    else if (arg == "--server-pid")
      options.servers.push_back(static_cast<pid_t>(std::stoi(value)));
    else if (arg == "--source")
      options.source = value;
    else if (arg == "--snapshot")
      options.snapshot = value;
    else if (arg == "--title")
      options.title = value;
    else
      Usage();
  }
  if (options.keys.empty() || options.command == nullptr || *options.command == nullptr) Usage();
  return options;
}

void Print(const std::string& name, double value) { std::printf("%s %.3f\n", name.c_str(), value); }

// The CPU a program and its sound server's processes have used so far.
struct CpuUse {
  ThreadTimes app;
  ThreadTimes servers;
};

CpuUse CpuNow(pid_t app, const std::vector<pid_t>& servers) {
  return {ThreadTimes({app}), ThreadTimes(servers)};
}

// Prints NAME_cpu_ms and, where servers are watched, NAME_server_cpu_ms; NAME_threads_gone
// where a thread ended while measured, which makes the figure short of its time.
void PrintCpu(const std::string& name, const CpuUse& before, const CpuUse& after,
              const Options& options) {
  Print(name + "_cpu_ms", after.app.MsSince(before.app));
  if (!options.servers.empty())
    Print(name + "_server_cpu_ms", after.servers.MsSince(before.servers));
  const int gone = after.app.Gone(before.app) + after.servers.Gone(before.servers);
  if (gone > 0) Print(name + "_threads_gone", gone);
}

class Player {
 public:
  Player(XSession& x, LevelRecording& recorder, Window window, const Options& options)
      : x_(x), recorder_(recorder), window_(window), options_(options) {}

  // One press on a key when all is quiet: from the press reaching the X server to the
  // note's onset on the sink, or nothing when no sound came within a second.
  std::optional<double> Strike(Point key) {
    recorder_.WaitQuiet(kQuietLevel, kQuietMs, 10000);
    x_.MoveTo(window_, key.x, key.y);
    SleepMs(20);
    const double pressed = x_.Press();
    // From a little before the press: a recorder running early still shows the whole onset.
    const std::optional<double> onset = recorder_.OnsetAfter(pressed - 50, kOnsetLevel, 1050);
    SleepMs(80);
    x_.Release();
    if (options_.mute) {
      SleepMs(30);
      x_.MoveTo(window_, options_.mute->x, options_.mute->y);
    }
    if (!onset) return std::nullopt;
    return *onset - pressed;
  }

  // The CPU used while a chord is held for `ms`.
  void HeldChordCpu(pid_t pid, double ms) {
    recorder_.WaitQuiet(kQuietLevel, kQuietMs, 10000);
    const Point key = options_.keys.front();
    x_.MoveTo(window_, key.x, key.y);
    x_.Press();
    x_.Key(options_.chordKey.c_str(), true);
    PauseRecorder();
    const CpuUse before = CpuNow(pid, options_.servers);
    SleepMs(ms);
    PrintCpu("chord", before, CpuNow(pid, options_.servers), options_);
    ResumeRecorder();
    x_.Key(options_.chordKey.c_str(), false);
    x_.Release();
  }

  // The CPU used while the held button sweeps over the keys for `ms`, back and forth, a
  // pixel every millisecond or so.
  void SweepCpu(pid_t pid, double ms) {
    recorder_.WaitQuiet(kQuietLevel, kQuietMs, 10000);
    const Point from = options_.keys.front();
    x_.MoveTo(window_, from.x, from.y);
    x_.Press();
    PauseRecorder();
    const CpuUse before = CpuNow(pid, options_.servers);
    const double end = NowMs() + ms;
    constexpr int kPixelsPerMove = 4;
    for (int step = 0; NowMs() < end; ++step) {
      const int span = std::abs(options_.sweepTo - from.x);
      const int place = (step * kPixelsPerMove) % (2 * span);
      const int offset = place < span ? place : 2 * span - place;
      x_.MoveTo(window_, from.x + (options_.sweepTo > from.x ? offset : -offset), from.y);
      SleepMs(kPixelsPerMove);
    }
    PrintCpu("sweep", before, CpuNow(pid, options_.servers), options_);
    ResumeRecorder();
    x_.Release();
    if (options_.mute) x_.MoveTo(window_, options_.mute->x, options_.mute->y);
  }

  // The CPU used at rest for `ms`, once the sound has been quiet for `settleMs`.
  void RestCpu(const char* name, pid_t pid, double ms, double settleMs) {
    recorder_.WaitQuiet(kQuietLevel, kQuietMs, 10000);
    SleepMs(settleMs);
    PauseRecorder();
    const CpuUse before = CpuNow(pid, options_.servers);
    SleepMs(ms);
    PrintCpu(name, before, CpuNow(pid, options_.servers), options_);
    ResumeRecorder();
  }

 private:
  void PauseRecorder() { recorder_.Pause(); }
  void ResumeRecorder() {
    recorder_.Resume();
    SleepMs(kRecorderSettleMs);
  }

  XSession& x_;
  LevelRecording& recorder_;
  Window window_;
  const Options& options_;
};

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    SleepMs(100);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void Measure(XSession& x, LevelRecording& recorder, const Options& options) {
  const XSession::Launch launch = x.Start(options.command, options.title, 20000);
  Print("mapped_ms", launch.mappedMs - launch.startMs);
  Print("painted_ms", x.WaitPainted(launch.window, 1000, 20000) - launch.startMs);
  if (!options.snapshot.empty()) x.SaveImage(launch.window, options.snapshot);
  SleepUntilMs(launch.mappedMs + kMemoryAfterMapMs);
  Print("hwm_start_kib", static_cast<double>(PeakResidentKiB(launch.pid)));

  Player player(x, recorder, launch.window, options);
  player.RestCpu("idle", launch.pid, options.idleMs, 0);
  const std::optional<double> first = player.Strike(options.keys.front());
  if (first)
    Print("first_note_ms", *first);
  else
    Print("missed", 1);
  SleepMs(kMemoryAfterNoteMs);
  Print("hwm_note_kib", static_cast<double>(PeakResidentKiB(launch.pid)));

  for (int i = 0; i < options.presses; ++i) {
    const Point key = options.keys[static_cast<size_t>(i + 1) % options.keys.size()];
    const std::optional<double> latency = player.Strike(key);
    if (latency)
      Print("click_ms", *latency);
    else
      Print("missed", 1);
  }
  if (options.soundingMs > 0) {
    player.HeldChordCpu(launch.pid, options.soundingMs);
    player.SweepCpu(launch.pid, options.soundingMs);
  }
  if (options.restMs > 0) player.RestCpu("rest", launch.pid, options.restMs, kRestSettleMs);
  Stop(launch.pid);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  try {
    XSession x;
    if (options.recorder == "jack") {
      JackRecorder recorder;
      Measure(x, recorder, options);
      Print("jack_playback_latency_ms", recorder.PlaybackLatencyMs());
    } else if (options.recorder == "pipewire") {
      PipeWireRecorder recorder;
      Measure(x, recorder, options);
    } else {
      MonitorRecorder recorder(options.source);
      Measure(x, recorder, options);
    }
  } catch (const std::exception& error) {
    std::cerr << "launch_probe: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
