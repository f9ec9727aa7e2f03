// exit_probe [--jack] [--sanitized] [--repeat N] [--preload LIBRARY] PROGRAM WAY...: starts the
// real program again and again and ends it each way, as a user does, then tells how each run ended.
// The synthesizer plays on the sound server of the environment; with --jack the program plays
// instead on the MIDI port of a JACK server the probe starts itself (what reaches the port is not
// its concern: a port open is, since a failed open would show a box at start-up). --preload loads
// the library into the program before its own (LD_PRELOAD).
//
// Ways: button, menu, close (the window's close command), fail-before-show (no genmidi.txt:
// a run-time failure), close-in-performance, box-after-show (no haap.txt: a box, then the
// program goes on until it is closed) and box-in-performance (a step with no key: a box, a
// close sent to the window while it is up, then a close once it is answered). Two ways
// stop the sound server's processes (SIGSTOP, as a server that hangs; their ids in
// DESKTOP_SOUND_SERVERS) and let them go on once the run has ended: start-server-stopped
// before the program starts, its window then due within kStartLimit; close-server-stopped
// while the tune plays. Both then close the window, the end due within kCloseLimit. Before
// the first, the slowest of a few starts with the server running sets how slowly this build
// starts anyway; --sanitized allows a sanitizer's build more on top. The failure ends with
// status 1, every other way with 0; a signal, another status, a hang or a limit passed is a
// failure. Exits with 0 when every run ended so.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "support/scratch_folder.h"
#include "x_driver.h"

namespace exit_probe {
namespace {

constexpr double kStartSeconds = 30;  // a loaded machine starts Qt, FluidSynth and JACK slowly
constexpr double kEndSeconds = 20;
constexpr double kBoxAnswerSeconds = 3;  // then Return is pressed again
constexpr int kClientHeight = 163;       // pixels of the window below its menu bar
constexpr int kButtonRow = 20;
constexpr int kCommand1 = 420;  // the close button
constexpr int kCommand2 = 344;  // the performance button
constexpr int kMenuTitle = 15;
// What a user waits for while the sound server hangs: the window within 2 s, or, where the
// program starts slowly anyway (a sanitizer's build, a loaded machine), within the server's
// answer limit (1 s) and a margin of a start with the server running; the end within 1 s of
// the close.
constexpr double kStartLimit = 2;
constexpr double kAnswerAllowance = 1.5;
// A sanitizer's build also starts its threads, FluidSynth and Qt several times slower, and
// unevenly from one start to the next on a loaded machine.
constexpr double kSanitizedAnswerAllowance = 3;
constexpr int kRunningStarts = 3;  // the slowest of them counts
constexpr double kCloseLimit = 1;

enum class ServerStop { Never, BeforeStart, BeforeClose };

struct Way {
  std::string_view name;
  bool closes;  // else a run-time failure ends it
  ServerStop stop = ServerStop::Never;
};

constexpr std::array<Way, 9> kWays{{
    {"button", true},
    {"menu", true},
    {"close", true},
    {"fail-before-show", false},
    {"box-after-show", true},
    {"box-in-performance", true},
    {"close-in-performance", true},
    {"start-server-stopped", true, ServerStop::BeforeStart},
    {"close-server-stopped", true, ServerStop::BeforeClose},
}};
constexpr int kStepWithNoKey = 70;

const Way* WayNamed(std::string_view name) {
  const auto way =
      std::find_if(kWays.begin(), kWays.end(), [&](const Way& w) { return w.name == name; });
  return way == kWays.end() ? nullptr : &*way;
}

std::string Tune(int steps, bool ended = true) {
  std::string tune;
  for (int i = 0; i < steps; ++i) tune += std::to_string(i % 30) + "\r\n";
  return ended ? tune + "End\r\n" : tune;
}

// The program with the data files the way needs, in a folder of its own.
std::unique_ptr<testing_support::ScratchFolder> FolderFor(const Way& way,
                                                          const std::filesystem::path& program) {
  auto folder = std::make_unique<testing_support::ScratchFolder>();
  std::filesystem::copy_file(program, folder->Path() / "virelo");
  if (way.name != "fail-before-show") {
    std::string instruments;
    for (int i = 0; i < 128; ++i) instruments += "乐器 " + std::to_string(i) + "\r\n";
    folder->Write("genmidi.txt", instruments);
  }
  if (way.name == "box-in-performance") {
    folder->Write("haap.txt", Tune(3, false) + std::to_string(kStepWithNoKey) + "\r\n");
  } else if (way.name != "box-after-show") {
    folder->Write("haap.txt", Tune(2000, true));
  }
  return folder;
}

// The sound server's processes, which the caller started: stopped as a server that hangs
// is, and let go on.
class SoundServer {
 public:
  SoundServer() {
    const char* ids = std::getenv("DESKTOP_SOUND_SERVERS");
    std::istringstream list(ids == nullptr ? "" : ids);
    for (pid_t pid = 0; list >> pid;) pids_.push_back(pid);
  }
  ~SoundServer() { Continue(); }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  [[nodiscard]] bool Known() const { return !pids_.empty(); }
  void Stop() { Signal(SIGSTOP); }
  void Continue() { Signal(SIGCONT); }

 private:
  void Signal(int signal) {
    for (const pid_t pid : pids_) kill(pid, signal);
  }

  std::vector<pid_t> pids_;
};

struct Outcome {
  std::string failure;  // empty when the run ended as it should
  double seconds = 0;
  double mapped = 0;      // from the start to the main window
  double sinceClose = 0;  // from the close to the end, in the ways that time it
};

class Probe {
 public:
  Outcome Run(const Way& way, const std::filesystem::path& program) {
    if (way.stop == ServerStop::BeforeStart) server_.Stop();
    const double start = Now();
    mapped_ = 0;
    closed_ = 0;
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    std::string failure = Drive(way);
    std::string ending = AwaitEnd(way.closes ? 0 : 1);
    const double sinceClose = Now() - closed_;
    if (ending.empty() && closed_ > 0 && sinceClose > kCloseLimit)
      ending = "it ended " + Seconds(sinceClose) + " after the close";
    server_.Continue();
    if (failure.empty()) {
      failure = ending;
    } else if (!ending.empty()) {
      failure += ", then " + ending;
    }
    return {failure, Now() - start, mapped_, closed_ > 0 ? sinceClose : 0};
  }

  void AllowStart(double seconds) { startLimit_ = seconds; }

 private:
  std::string Drive(const Way& way) {
    const double start = Now();
    const std::optional<XDriver::Mapped> first = x_.NextWindow(pid_, kStartSeconds);
    if (!first) return "no window came";
    mapped_ = Now() - start;
    if (way.name == "fail-before-show") {
      return first->kind == XDriver::Kind::Box ? AnswerBox(first->window) : "no box came first";
    }
    if (first->kind != XDriver::Kind::Main) {
      AnswerBox(first->window);
      return "a box came at start-up";
    }
    const Window main = first->window;
    const int menuBar = x_.Height(main) - kClientHeight;
    if (way.name == "button") {
      x_.Click(main, kCommand1, menuBar + kButtonRow);
    } else if (way.name == "menu") {
      x_.Click(main, kMenuTitle, menuBar / 2);
      const std::optional<XDriver::Mapped> menu = x_.NextWindow(pid_, kStartSeconds);
      if (!menu || menu->kind != XDriver::Kind::Popup) return "the menu did not open";
      x_.Click(menu->window, kMenuTitle, x_.Height(menu->window) / 2);
    } else if (way.name == "close") {
      x_.Close(main);
    } else if (way.stop != ServerStop::Never) {
      if (way.stop == ServerStop::BeforeClose) {
        x_.Click(main, kCommand2, menuBar + kButtonRow);  // the tune keeps the sound going
        usleep(500000);
        server_.Stop();
        usleep(200000);  // the stream's thread is now stuck in the server
      }
      x_.Close(main);
      closed_ = Now();
      if (way.stop == ServerStop::BeforeStart && mapped_ > startLimit_)
        return "the window came after " + Seconds(mapped_);
    } else {
      x_.Click(main, kCommand2, menuBar + kButtonRow);
      if (way.name == "close-in-performance") {
        // The close comes after the click in the program's queue, so the performance has
        // started by then.
        x_.Close(main);
        return "";
      }
      const std::optional<XDriver::Mapped> box = x_.NextWindow(pid_, kStartSeconds);
      if (!box || box->kind != XDriver::Kind::Box) return "no box came";
      // While the box holds the program, a close of the window must not end it.
      if (way.name == "box-in-performance") x_.Close(main);
      std::string answered = AnswerBox(box->window);
      if (!answered.empty()) return answered;
      x_.Close(main);
    }
    return "";
  }

  // Presses Return on the box until it goes or the program ends.
  std::string AnswerBox(Window box) {
    const double deadline = Now() + kEndSeconds;
    while (Now() < deadline) {
      x_.PressReturn(box);
      if (x_.Unmapped(box, kBoxAnswerSeconds)) return "";
    }
    return "the box did not go";
  }

  std::string AwaitEnd(int expected) {
    const double deadline = Now() + kEndSeconds;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return "hang";
      }
      usleep(10000);
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != expected) return "status " + std::to_string(WEXITSTATUS(status));
    return "";
  }

  static std::string Seconds(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << seconds << " s";
    return text.str();
  }

  XDriver x_;
  SoundServer server_;
  double startLimit_ = kStartLimit;
  pid_t pid_ = 0;
  double mapped_ = 0;
  double closed_ = 0;  // when the window was closed, in the ways that time it
};

int Main(int argc, char* argv[]) {
  bool jack = false;
  bool sanitized = false;
  int repeat = 1;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::string(argv[arg]) == "--jack") jack = true;
    if (std::string(argv[arg]) == "--sanitized") sanitized = true;
    if (std::string(argv[arg]) == "--repeat" && arg + 1 < argc) repeat = std::stoi(argv[++arg]);
    // The probe itself is loaded already: only the programs it starts get the library.
    if (std::string(argv[arg]) == "--preload" && arg + 1 < argc)
      setenv("LD_PRELOAD", argv[++arg], 1);
  }
  if (arg + 1 >= argc) {
    std::cerr << "usage: exit_probe [--jack] [--sanitized] [--repeat N] [--preload LIBRARY] "
                 "PROGRAM WAY...\n";
    return 2;
  }
  const std::filesystem::path program = std::filesystem::absolute(argv[arg++]);
  std::optional<testing_support::JackServer> server;
  testing_support::JackCapture capture;
  if (jack) {
    server.emplace();
    if (!server->Start() || !capture.Open(server->Name())) {
      std::cerr << server->Failure() << capture.Failure() << "\n";
      return 2;
    }
    setenv("VIRELO_MIDI_PORT", capture.PortName().c_str(), 1);
  }
  Probe probe;
  const double answerAllowance = sanitized ? kSanitizedAnswerAllowance : kAnswerAllowance;
  bool allWell = true;
  for (; arg < argc; ++arg) {
    const Way* way = WayNamed(argv[arg]);
    if (way == nullptr) {
      std::cerr << "no way called " << argv[arg] << "\n";
      return 2;
    }
    if (way->stop != ServerStop::Never && !SoundServer().Known()) {
      std::cerr << way->name << ": DESKTOP_SOUND_SERVERS names no process\n";
      return 2;
    }
    const auto folder = FolderFor(*way, program);
    std::map<std::string, int> failures;
    if (way->stop == ServerStop::BeforeStart) {
      double slowestRunning = 0;
      for (int run = 0; run < kRunningStarts; ++run) {
        const Outcome running = probe.Run(*WayNamed("close"), folder->Path() / "virelo");
        slowestRunning = std::max(slowestRunning, running.mapped);
      }
      probe.AllowStart(std::max(kStartLimit, slowestRunning + answerAllowance));
    }
    Outcome slowest;
    for (int run = 0; run < repeat; ++run) {
      const Outcome outcome = probe.Run(*way, folder->Path() / "virelo");
      if (!outcome.failure.empty()) ++failures[outcome.failure];
      slowest.seconds = std::max(slowest.seconds, outcome.seconds);
      slowest.mapped = std::max(slowest.mapped, outcome.mapped);
      slowest.sinceClose = std::max(slowest.sinceClose, outcome.sinceClose);
    }
    int failed = 0;
    std::string detail;
    for (const auto& [what, count] : failures) {
      failed += count;
      detail += ", " + std::to_string(count) + " " + what;
    }
    std::cout << way->name << " on " << (jack ? "a JACK port" : "the synthesizer") << ": " << repeat
              << " runs, " << repeat - failed << " as they should" << detail << "; slowest "
              << std::fixed << std::setprecision(2) << slowest.seconds << " s, window after "
              << slowest.mapped << " s";
    if (way->stop != ServerStop::Never)
      std::cout << ", end " << slowest.sinceClose << " s after the close";
    std::cout << "\n" << std::flush;
    allWell = allWell && failed == 0;
  }
  return allWell ? 0 : 1;
}

}  // namespace
}  // namespace exit_probe

int main(int argc, char* argv[]) { return exit_probe::Main(argc, argv); }
