// held_key_probe PROGRAM: the real program plays on the MIDI port of a JACK server the probe
// starts itself. Its A key is held through XTest long enough for X to repeat it 30 times,
// released, then struck once more: each stroke sounds A's note once, the repeats nothing, and
// the stroke after the release sounds again. Exits with 0 when it was so.
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "jack_capture.h"
#include "jack_server.h"
#include "x_driver.h"

namespace {

constexpr double kStartSeconds = 30;    // a loaded machine starts Qt, FluidSynth and JACK slowly
constexpr double kHeldSeconds = 2;      // X repeats a key after 660 ms, 25 times a second
constexpr double kStruckSeconds = 0.3;  // longer than the window's 100 ms look at the keys
constexpr useconds_t kBetween = 300000;

using testing_support::JackCapture;

std::vector<int> NotesStruck(const std::vector<JackCapture::Message>& messages) {
  std::vector<int> notes;
  for (const JackCapture::Message& message : messages) {
    if (message.size() == 3 && (message[0] & 0xF0) == 0x90 && message[2] != 0)
      notes.push_back(message[1]);
  }
  return notes;
}

std::string Listed(const std::vector<int>& notes) {
  std::string text;
  for (const int note : notes) text += " " + std::to_string(note);
  return notes.empty() ? " none" : text;
}

int Run(const char* program) {
  testing_support::JackServer server;
  JackCapture capture;
  if (!server.Start() || !capture.Open(server.Name())) {
    std::cerr << server.Failure() << capture.Failure() << "\n";
    return 2;
  }
  setenv("VIRELO_MIDI_PORT", capture.PortName().c_str(), 1);
  exit_probe::XDriver x;
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, nullptr);
    _exit(127);
  }
  const auto window = x.NextWindow(pid, kStartSeconds);
  std::string failure;
  if (!window || window->kind != exit_probe::XDriver::Kind::Main) {
    failure = "the main window did not come first";
  } else {
    const std::size_t atStart = capture.WaitForMessages(0, std::chrono::milliseconds(0)).size();
    x.HoldKey(window->window, XK_a, kHeldSeconds);
    usleep(kBetween);
    x.HoldKey(window->window, XK_a, kStruckSeconds);
    usleep(kBetween);
    const auto messages = capture.WaitForMessages(0, std::chrono::milliseconds(0));
    const std::vector<int> notes =
        NotesStruck({messages.begin() + static_cast<std::ptrdiff_t>(atStart), messages.end()});
    if (notes.size() != 2 || notes[0] != notes[1])
      failure = "two strokes of A struck the notes" + Listed(notes) + ", not one note twice";
    x.Close(window->window);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure += failure.empty() ? "" : ", and ";
    failure += "the program did not end well after its close";
  }
  std::cout << (failure.empty() ? "PASS: A held, then struck again: one note each\n"
                                : "FAIL: " + failure + "\n");
  return failure.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: held_key_probe PROGRAM\n";
    return 2;
  }
  return Run(argv[1]);
}
