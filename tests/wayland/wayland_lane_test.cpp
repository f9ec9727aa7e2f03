// The real program as a native Wayland client of a headless sway that the test starts
// itself, played through a virtual pointer and a virtual keyboard on the compositor's seat,
// its MIDI going to the port of a JACK server of the test's own.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "sway_session.h"
#include "virtual_input.h"

extern char** environ;

namespace wayland_lane {
namespace {

using Message = testing_support::JackCapture::Message;
using std::chrono::milliseconds;

constexpr auto kWindowTimeout = std::chrono::seconds(60);  // Qt and FluidSynth on a loaded machine
constexpr auto kEndTimeout = std::chrono::seconds(20);
constexpr auto kArrival = std::chrono::seconds(20);   // a machine under a heavy load is slow
constexpr auto kBoxAnswer = std::chrono::seconds(2);  // then Return is pressed again
constexpr int kBoxPresses = 5;
// Longer than the 100 ms poll, with room for a loaded machine: a tick has come after it.
constexpr milliseconds kTick(400);
constexpr int kClientHeight = 163;  // the window's pixels below its menu bar
constexpr int kClientWidth = 623;
constexpr uint8_t kBaseNote = 36;
constexpr uint8_t kVelocity = 127;

// Points of the client area, in its pixels.
constexpr QPoint kCommand1{420, 20};
constexpr QPoint kStrip{312, 78};
constexpr QPoint kDevices{154, 50};
constexpr QPoint kInstruments{376, 50};
constexpr int kWhiteRow = 150;        // below the black keys
constexpr int kMenuTitleX = 15;       // the menu title, across the menu bar
constexpr QPoint kMenuClose{25, 13};  // the menu's one entry, below the menu bar
// An open list lies over its box, its chosen entry on the box, one entry a row.
constexpr int kListTop = 40;
constexpr int kListRow = 22;
QPoint ListEntry(QPoint list, int entry) {
  return {list.x(), kListTop + kListRow * entry + kListRow / 2};
}

// The centre of white key `index` in the row below the black keys.
QPoint WhiteKey(int index) {
  constexpr std::array<int, 12> kLeft{8, 0, 24, 0, 40, 56, 0, 72, 0, 88, 0, 104};
  return {kLeft[index % 12] + index / 12 * 112 + 8, kWhiteRow};
}

Message NoteOff(int key) { return {0x80, static_cast<uint8_t>(kBaseNote + key), 0}; }
Message NoteOn(int key) { return {0x90, static_cast<uint8_t>(kBaseNote + key), kVelocity}; }
// A trigger's pair: the note-off of the path's last key, then the note-on of the new one.
std::vector<Message> Trigger(int last, int key) { return {NoteOff(last), NoteOn(key)}; }

std::vector<Message> Joined(std::initializer_list<std::vector<Message>> parts) {
  std::vector<Message> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Message> StripNoteOffs() {
  std::vector<Message> offs;
  offs.reserve(65);
  for (int key = 0; key < 65; ++key) offs.push_back(NoteOff(key));
  return offs;
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// What the lane needs that may not be installed, by its Debian package; empty when all is.
std::string Missing() {
  if (!FileExists("/usr/bin/sway")) return "sway is not installed (Debian package sway)";
  const std::filesystem::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  if (!FileExists(plugins / "platforms/libqwayland-generic.so"))
    return "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";
  if (!FileExists("/usr/share/X11/xkb/rules/evdev"))
    return "no XKB data for the virtual keyboard (Debian package xkb-data)";
  return "";
}

// How a case starts the program.
struct Start {
  std::string port;     // the default route; empty: the capture port
  int boxes = 0;        // start-up boxes to answer before the window shows
  int instruments = 0;  // lines of genmidi.txt; 0: the shipped file
};

// The compositor, the input devices and the JACK port, shared by the cases.
struct Desk {
  SwaySession sway;
  std::unique_ptr<VirtualInput> input;
  testing_support::JackServer jack;
  testing_support::JackCapture capture;
  std::string failure;

  Desk() {
    if (!jack.Start() || !capture.Open(jack.Name())) {
      failure = jack.Failure() + capture.Failure();
      return;
    }
    if (!sway.Start()) {
      failure = sway.Failure();
      return;
    }
    input = std::make_unique<VirtualInput>(sway.Socket().string(), SwaySession::kWidth,
                                           SwaySession::kHeight);
    failure = input->Failure();
  }
};

class WaylandLane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = new std::string(Missing());
    if (skip_->empty()) desk_ = new Desk();
  }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
    delete skip_;
    skip_ = nullptr;
  }

  void SetUp() override {
    if (!skip_->empty()) GTEST_SKIP() << *skip_;
    ASSERT_EQ(desk_->failure, "");
    ASSERT_NO_FATAL_FAILURE(RejoinIfShutOut());
    mark_ = desk_->capture.WaitForMessages(0, milliseconds(0)).size();
  }

  void TearDown() override {
    if (pid_ > 0) {
      if (HasFailure()) {
        std::cerr << "the program said:\n" << Log() << "\n" << Windows();
        if (desk_->capture.ShutOut()) std::cerr << "the server shut the capture client out\n";
      }
      Close();
    }
    // The next case starts with the pointer away from every window and the button up.
    if (desk_ != nullptr && desk_->input) {
      desk_->input->Button(false);
      desk_->input->MoveTo(1, 1);
    }
  }

  // The program's windows as the compositor lists them: a box left up tells a failed case
  // from a lost input event.
  std::string Windows() {
    std::string text = "its windows:\n";
    for (const auto& view : desk_->sway.ViewsOf(pid_)) {
      text += "  \"" + view.title + "\"" + (view.id == main_.id ? " (the main window)\n" : "\n");
    }
    return text;
  }

  // A capture client that the server shut out on a loaded machine would leave every later
  // case without MIDI: it joins again, and says so.
  static void RejoinIfShutOut() {
    if (!desk_->capture.ShutOut()) return;
    std::cerr << "the JACK server shut the capture client out; it joins again\n";
    desk_->capture.Close();
    ASSERT_TRUE(desk_->capture.Open(desk_->jack.Name())) << desk_->capture.Failure();
  }

  // Starts the program, from a folder of its own with its data files, and waits for its
  // main window.
  void StartPiano(const Start& start = {}) {
    main_ = {};
    std::filesystem::copy_file(VIRELO_PROGRAM, folder_.Path() / "virelo");
    if (start.instruments == 0) {
      std::filesystem::copy_file(
          std::filesystem::path(VIRELO_PROGRAM).parent_path() / "genmidi.txt",
          folder_.Path() / "genmidi.txt", std::filesystem::copy_options::overwrite_existing);
    } else {
      std::string names;
      for (int i = 0; i < start.instruments; ++i) names += "乐器 " + std::to_string(i) + "\r\n";
      folder_.Write("genmidi.txt", names);
    }
    folder_.Write("haap.txt", "0\r\nEnd\r\n");
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view text = *variable;
      if (!text.starts_with("DISPLAY=") && !text.starts_with("QT_QPA_PLATFORM="))
        environment.emplace_back(text);
    }
    environment.emplace_back("QT_QPA_PLATFORM=wayland");
    environment.emplace_back("WAYLAND_DISPLAY=" + desk_->sway.Socket().string());
    environment.emplace_back("XDG_CONFIG_HOME=" + (folder_.Path() / "config").string());
    environment.emplace_back("VIRELO_MIDI_PORT=" +
                             (start.port.empty() ? desk_->capture.PortName() : start.port));
    pid_ = testing_support::StartServer({(folder_.Path() / "virelo").string()},
                                        folder_.Path() / "virelo.log", environment);
    ASSERT_GT(pid_, 0);
    for (int box = 0; box < start.boxes; ++box) ASSERT_NO_FATAL_FAILURE(AnswerBox());
    ASSERT_NO_FATAL_FAILURE(AwaitPlacedWindow());
    // The menu bar is what the window has above its client area.
    menuBar_ = main_.content.height() - kClientHeight;
    if (start.port.empty()) {
      // Start-up sends the bank select and the program change of the first instrument.
      ASSERT_EQ(Since(2).size(), 2U) << "no program change at start-up";
    }
    std::this_thread::sleep_for(kTick);
  }

  // Waits for the main window and until the compositor has placed it: its place and size
  // as a first map reports them may still change.
  void AwaitPlacedWindow() {
    const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    std::optional<QRect> last;
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      const auto views = desk_->sway.ViewsOf(pid_);
      if (views.size() == 1 && last == views.front().frame) {
        main_ = views.front();
        return;
      }
      last = views.size() == 1 ? std::optional(views.front().frame) : std::nullopt;
      std::this_thread::sleep_for(milliseconds(100));
    }
    FAIL() << "no window came";
  }

  std::string Log() const {
    std::ifstream in(folder_.Path() / "virelo.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Waits until the program shows `count` windows, or ends.
  std::vector<SwaySession::View> AwaitViews(
      std::size_t count, std::chrono::steady_clock::duration timeout = kWindowTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<SwaySession::View> views;
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      views = desk_->sway.ViewsOf(pid_);
      if (views.size() == count) return views;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return views;
  }

  // Waits for a box, a window of the program besides its main one, and presses Return until
  // that box goes: the compositor gives a new window the focus once it shows. The box is
  // told by its id, as the next one may come at once.
  void AnswerBox() {
    std::optional<long> box;
    const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    while (!box && std::chrono::steady_clock::now() < deadline && !Ended()) {
      for (const auto& view : desk_->sway.ViewsOf(pid_)) {
        if (view.id != main_.id) box = view.id;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(box) << "no box came";
    for (int press = 0; press < kBoxPresses; ++press) {
      Press(KEY_ENTER);
      const auto answered = std::chrono::steady_clock::now() + kBoxAnswer;
      while (std::chrono::steady_clock::now() < answered) {
        const auto views = desk_->sway.ViewsOf(pid_);
        if (std::none_of(views.begin(), views.end(),
                         [&](const auto& view) { return view.id == *box; }))
          return;
        std::this_thread::sleep_for(milliseconds(20));
      }
    }
    FAIL() << "the box did not go";
  }

  // Closes the window as the compositor does, so that the program leaves the JACK server
  // as it should: a client that vanishes holds up a synchronous server's cycles.
  void Close() {
    desk_->sway.Command("[pid=" + std::to_string(pid_) + "] kill");
    if (AwaitEnd() != 0) testing_support::StopServer(pid_);
    pid_ = -1;
  }

  bool Ended() {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // The exit status once the program has ended on its own; -1 for a hang or a signal.
  int AwaitEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kEndTimeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A point of the window's client area (below the menu bar) in the layout.
  QPoint Client(QPoint point) const {
    return main_.content.topLeft() + QPoint(point.x(), point.y() + menuBar_);
  }
  void MoveTo(QPoint client) {
    const QPoint at = Client(client);
    desk_->input->MoveTo(at.x(), at.y());
  }
  void Click(QPoint client) {
    MoveTo(client);
    desk_->input->Button(true);
    desk_->input->Button(false);
  }
  // Clicks a point and waits until a popup (a list's or the menu's) covers `covered`.
  void OpenPopup(QPoint click, QPoint covered) {
    const QRect part(Client(covered), QSize(4, 4));
    const std::string before = desk_->sway.Pixels(part);
    Click(click);
    const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    while (desk_->sway.Pixels(part) == before) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no popup came";
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  void Press(uint32_t key) {
    desk_->input->Key(key, true);
    desk_->input->Key(key, false);
  }

  // The messages that reached the port since the last call, once `count` have or within
  // kArrival; then none may follow for a poll tick.
  std::vector<Message> Since(std::size_t count) {
    auto all = desk_->capture.WaitForMessages(mark_ + count, kArrival);
    std::this_thread::sleep_for(kTick);
    all = desk_->capture.WaitForMessages(0, milliseconds(0));
    std::vector<Message> fresh(all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end());
    mark_ = all.size();
    return fresh;
  }
  // Nothing reached the port for a poll tick.
  std::vector<Message> Nothing() { return Since(0); }

  static std::string* skip_;
  static Desk* desk_;
  testing_support::ScratchFolder folder_;
  pid_t pid_ = -1;
  SwaySession::View main_{};
  int menuBar_ = 0;
  std::size_t mark_ = 0;
};

std::string* WaylandLane::skip_ = nullptr;
Desk* WaylandLane::desk_ = nullptr;

TEST_F(WaylandLane, WindowHasItsSizeAndAFixedBorderAndTheDesktopEntrysAppId) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  EXPECT_EQ(main_.appId, std::filesystem::path(VIRELO_DESKTOP_FILE).stem().string());
  EXPECT_EQ(main_.title, "Virelo");
  // The compositor floats a window whose least and greatest sizes are one.
  EXPECT_TRUE(main_.floating);
  EXPECT_EQ(main_.content.width(), kClientWidth);
  EXPECT_GT(menuBar_, 0);
  // The picture at the top of the README: VIRELO_WAYLAND_SCREENSHOT=docs/virelo-wayland.png.
  if (const char* shot = std::getenv("VIRELO_WAYLAND_SCREENSHOT")) {
    EXPECT_TRUE(desk_->sway.Screenshot(shot, main_.frame));
  }
  const QRect shown = main_.content;
  for (const char* command : {"resize set 900 px 400 px", "fullscreen enable", "fullscreen disable",
                              "resize grow width 50 px"}) {
    desk_->sway.Command("[pid=" + std::to_string(pid_) + "] " + command);
    std::this_thread::sleep_for(kTick);
    const auto views = desk_->sway.ViewsOf(pid_);
    ASSERT_EQ(views.size(), 1U);
    EXPECT_EQ(views.front().content.size(), shown.size()) << "after " << command;
  }
}

TEST_F(WaylandLane, PressAndSweepSoundsEachKeyOnce) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  const std::vector<int> keys{0, 2, 4, 5, 7, 9, 11, 12};
  MoveTo(WhiteKey(keys.front()));
  desk_->input->Button(true);
  for (int x = WhiteKey(keys.front()).x(); x <= WhiteKey(keys.back()).x(); x += 2)
    MoveTo({x, kWhiteRow});
  desk_->input->Button(false);
  std::vector<Message> expected;
  int last = 0;  // the mouse path's memory starts at key 0
  for (const int key : keys) {
    const auto pair = Trigger(last, key);
    expected.insert(expected.end(), pair.begin(), pair.end());
    last = key;
  }
  EXPECT_EQ(Since(expected.size()), expected);
}

TEST_F(WaylandLane, AReleaseOutsideTheWindowEndsTheDrag) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  MoveTo(WhiteKey(0));
  desk_->input->Button(true);
  MoveTo(WhiteKey(2));
  MoveTo({WhiteKey(2).x(), kClientHeight + 60});  // below the window
  std::this_thread::sleep_for(kTick);             // a poll finds the button down there
  desk_->input->Button(false);
  EXPECT_EQ(Since(4), Joined({Trigger(0, 0), Trigger(0, 2)}));
  // The button is up: the pointer moving back over the keys plays nothing, and a new press
  // on the last key sounds it again.
  MoveTo(WhiteKey(4));
  MoveTo(WhiteKey(2));
  EXPECT_EQ(Nothing(), std::vector<Message>{});
  Click(WhiteKey(2));
  EXPECT_EQ(Since(2), Trigger(2, 2));
}

TEST_F(WaylandLane, TheMuteStripSilencesEveryKey) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  MoveTo(kStrip);                 // the pointer enters the window there
  MoveTo(kStrip + QPoint(1, 0));  // and moves over the strip once
  EXPECT_EQ(Since(65), StripNoteOffs());
}

TEST_F(WaylandLane, AAndSHeldAndReleased) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  desk_->input->Key(KEY_A, true);
  EXPECT_EQ(Since(2), Trigger(0, 0));  // held: nothing more
  desk_->input->Key(KEY_A, false);
  EXPECT_EQ(Nothing(), std::vector<Message>{});
  desk_->input->Key(KEY_S, true);
  EXPECT_EQ(Since(2), Trigger(0, 2));
  desk_->input->Key(KEY_A, true);  // A wins over S
  EXPECT_EQ(Since(2), Trigger(2, 0));
  desk_->input->Key(KEY_A, false);  // S still down
  EXPECT_EQ(Since(2), Trigger(0, 2));
  desk_->input->Key(KEY_S, false);
  EXPECT_EQ(Nothing(), std::vector<Message>{});
}

TEST_F(WaylandLane, AListChoiceByMouse) {
  // A short list, which opens whole around its box.
  ASSERT_NO_FATAL_FAILURE(StartPiano({.port = "", .boxes = 0, .instruments = 5}));
  ASSERT_NO_FATAL_FAILURE(OpenPopup(kInstruments, ListEntry(kInstruments, 2)));
  Click(ListEntry(kInstruments, 2));
  EXPECT_EQ(Since(2), (std::vector<Message>{{0xB0, 0, 0}, {0xC0, 2}}));
}

TEST_F(WaylandLane, ABoxRaisedByAKeyPressIsAnsweredAndTheKeysPlayOn) {
  // The default route names a port that is not there: a box for its open, and one each for
  // the bank select and the program change.
  ASSERT_NO_FATAL_FAILURE(StartPiano({.port = "nosuch:port", .boxes = 3, .instruments = 0}));
  Press(KEY_A);
  ASSERT_NO_FATAL_FAILURE(AnswerBox());  // the note-off's
  ASSERT_NO_FATAL_FAILURE(AnswerBox());  // the note-on's
  EXPECT_EQ(AwaitViews(2, std::chrono::seconds(1)).size(), 1U) << "a further box came";
  // The list holds the default route and then the capture port.
  ASSERT_NO_FATAL_FAILURE(OpenPopup(kDevices, ListEntry(kDevices, 1)));
  Click(ListEntry(kDevices, 1));
  // The choice opens the capture port, or says why not in a box.
  ASSERT_TRUE(desk_->capture.WaitForConnection(kArrival)) << "the choice opened no port";
  std::this_thread::sleep_for(kTick);
  mark_ = desk_->capture.WaitForMessages(0, milliseconds(0)).size();
  Press(KEY_A);
  EXPECT_EQ(Since(2), Trigger(0, 0));
  Click(WhiteKey(5));
  EXPECT_EQ(Since(2), Trigger(0, 5));
}

// What Wayland does not tell a program: the keys while another window has the focus, and
// the button once the pointer has left for another surface.
TEST_F(WaylandLane, AKeyHeldWhenTheFocusLeavesCountsAsReleased) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  desk_->input->Key(KEY_A, true);
  EXPECT_EQ(Since(2), Trigger(0, 0));
  MoveTo({kClientWidth / 2, kClientHeight + 60});  // the pointer leaves; A is still down
  EXPECT_EQ(Nothing(), std::vector<Message>{});
  ASSERT_TRUE(desk_->sway.Command("workspace 2"));  // and so does the focus
  // Qt takes a window for inactive only after a round trip to the compositor, so that a
  // focus gone and back within it counts as never gone: away for a millisecond, as a
  // script's two commands are, the window would still count A as held. A user is away longer.
  std::this_thread::sleep_for(kTick);
  desk_->input->Key(KEY_A, false);  // released elsewhere
  ASSERT_TRUE(desk_->sway.Command("workspace 1"));
  std::this_thread::sleep_for(kTick);
  desk_->input->Key(KEY_S, true);  // an A still counted down would win over it
  EXPECT_EQ(Since(2), Trigger(0, 2));
  desk_->input->Key(KEY_S, false);
}

TEST_F(WaylandLane, TheButtonReleasedAfterThePointerLeftCountsAsReleased) {
  ASSERT_NO_FATAL_FAILURE(StartPiano());
  MoveTo(WhiteKey(4));
  desk_->input->Button(true);
  EXPECT_EQ(Since(2), Trigger(0, 4));
  ASSERT_TRUE(desk_->sway.Command("workspace 2"));  // the window goes from under the pointer
  desk_->input->Button(false);                      // the release reaches no window of it
  ASSERT_TRUE(desk_->sway.Command("workspace 1"));
  std::this_thread::sleep_for(kTick);
  // A tick that found the button up lets a new press on the same key sound it again.
  Click(WhiteKey(4));
  EXPECT_EQ(Since(2), Trigger(4, 4));
}

TEST_F(WaylandLane, ClosesBy关闭ByTheMenuAndByTheCompositor) {
  const std::array<std::string, 3> ways{"关闭", "the menu", "the compositor"};
  for (const std::string& way : ways) {
    SCOPED_TRACE(way);
    ASSERT_NO_FATAL_FAILURE(StartPiano());
    if (way == "关闭") {
      Click(kCommand1);
    } else if (way == "the menu") {
      ASSERT_NO_FATAL_FAILURE(OpenPopup({kMenuTitleX, -menuBar_ / 2}, kMenuClose));
      Click(kMenuClose);
    } else {
      ASSERT_TRUE(desk_->sway.Command("[pid=" + std::to_string(pid_) + "] kill"));
    }
    EXPECT_EQ(AwaitEnd(), 0) << "the program said:\n" << Log();
    if (pid_ > 0) testing_support::StopServer(pid_);
    pid_ = -1;
    std::filesystem::remove(folder_.Path() / "virelo");  // the next start copies it again
  }
}

}  // namespace
}  // namespace wayland_lane
