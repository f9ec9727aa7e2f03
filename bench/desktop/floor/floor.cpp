// The floor of click-to-sound and CPU on this desktop: a bare X window whose mouse and keys
// go straight to fluid_synth_noteon, and a stream of its own on one sound server's API at
// the given period, rendering with fluid_synth_process on the server's real-time thread and
// pausing through a silence. No toolkit, no event loop but Xlib's.
//
//   floor pulse|pipewire|jack [SOUNDFONT] [PERIOD_FRAMES]
//
// The window is a keyboard of 8-pixel keys from note 36 at its left edge: a press sounds the
// key under the pointer, and with the button held, every key the pointer enters. The Down
// key chooses the next instrument, as Down does in Virelo's instrument list; any other
// computer key held sounds note 52 beside them (a chord).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "floor_stream.h"

namespace {

constexpr int kLowestNote = 36;
constexpr int kKeyWidth = 8;
constexpr int kKeys = 64;
constexpr int kChordNote = 52;
constexpr int kVelocity = 127;
constexpr int kPrograms = 128;
constexpr int kPollMs = 100;  // how soon a silence is noticed, past its second

int NoteAt(int x) { return kLowestNote + std::clamp(x / kKeyWidth, 0, kKeys - 1); }

std::unique_ptr<FloorStream> OpenStream(const std::string& api, int period) {
  if (api == "pulse") return OpenPulseFloor(period);
  if (api == "pipewire") return OpenPipeWireFloor(period);
  if (api == "jack") return OpenJackFloor();
  return nullptr;
}

fluid_synth_t* OpenSynth(fluid_settings_t* settings, const char* soundFont, double rate) {
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth == nullptr || fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED) return nullptr;
  fluid_synth_program_change(synth, 0, 0);
  return synth;
}

void OpenWindow(Display* display) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kKeys * kKeyWidth, 100, 0, 0,
                          WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, "Floor");
  // The probe finds a program's window by the process id it announces.
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const auto pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(
      display, window,
      ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask | KeyReleaseMask);
  // A held key repeats its press only, not a release and a press.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  XMapWindow(display, window);
}

// What the window's events play, and the stream paused through a silence.
class Player {
 public:
  Player(fluid_synth_t* synth, FloorSound& sound, FloorStream& stream)
      : synth_(synth), sound_(sound), stream_(stream) {}

  void Handle(const XEvent& event) {
    switch (event.type) {
      case ButtonPress:
        Sound(NoteAt(event.xbutton.x));
        break;
      case MotionNotify:
        if (NoteAt(event.xmotion.x) != held_) Sound(NoteAt(event.xmotion.x));
        break;
      case ButtonRelease:
        Sound(-1);
        break;
      case KeyPress:
        if (IsDown(event.xkey)) {
          NextInstrument();
        } else if (!chord_) {
          Chord(true);
        }
        break;
      case KeyRelease:
        if (!IsDown(event.xkey)) Chord(false);
        break;
      default:
        break;
    }
  }

  void PauseWhenIdle() {
    if (paused_ || !sound_.Idle()) return;
    stream_.Pause();
    paused_ = true;
  }

 private:
  // Releases the note the button holds and strikes `note` (none: -1).
  void Sound(int note) {
    if (held_ >= 0) fluid_synth_noteoff(synth_, 0, held_);
    if (note >= 0) fluid_synth_noteon(synth_, 0, note, kVelocity);
    held_ = note;
    Sent();
  }
  void Chord(bool down) {
    if (down)
      fluid_synth_noteon(synth_, 0, kChordNote, kVelocity);
    else
      fluid_synth_noteoff(synth_, 0, kChordNote);
    chord_ = down;
    Sent();
  }
  static bool IsDown(XKeyEvent key) { return XLookupKeysym(&key, 0) == XK_Down; }
  void NextInstrument() {
    program_ = (program_ + 1) % kPrograms;
    fluid_synth_program_change(synth_, 0, program_);
    Sent();
  }
  void Sent() {
    sound_.MessageCame();
    if (!paused_) return;
    stream_.Resume();
    paused_ = false;
  }

  fluid_synth_t* synth_;
  FloorSound& sound_;
  FloorStream& stream_;
  int held_ = -1;
  bool chord_ = false;
  bool paused_ = false;
  int program_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string api = argc > 1 ? argv[1] : "pulse";
  const char* soundFont = argc > 2 ? argv[2] : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  const int period = argc > 3 ? std::stoi(argv[3]) : 64;
  const std::unique_ptr<FloorStream> stream = OpenStream(api, period);
  if (stream == nullptr) {
    std::cerr << "floor: no " << api << " server\n";
    return 1;
  }
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = OpenSynth(settings, soundFont, stream->Rate());
  if (synth == nullptr) {
    std::cerr << "floor: cannot load " << soundFont << "\n";
    return 1;
  }
  FloorSound sound(synth, stream->Rate());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !stream->Start(sound)) {
    std::cerr << "floor: no display, or the " << api << " stream did not start\n";
    return 1;
  }
  OpenWindow(display);
  Player player(synth, sound, *stream);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      player.Handle(event);
    }
    player.PauseWhenIdle();
    poll(&connection, 1, kPollMs);
  }
}
