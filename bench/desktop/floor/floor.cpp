// The floor of click-to-sound on this desktop: a bare X window whose button press goes
// straight to fluid_synth_noteon, with FluidSynth's PulseAudio driver at the smallest
// buffering PulseAudio takes. No toolkit, no event loop but Xlib's.
//
//   floor [SOUNDFONT] [PERIOD_FRAMES]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace {

// The notes of the keys the probe strikes in Virelo, 48 and 50: a piano sample's attack
// takes its own time to reach the onset level (about 1 ms longer at 48 than at 60), so the
// floor plays the same ones. The left half of the window plays 48, the right half 50.
constexpr int kLeftNote = 48;
constexpr int kRightNote = 50;
constexpr int kHalfWidth = 100;
constexpr int kVelocity = 127;

int NoteAt(const XButtonEvent& press) { return press.x < kHalfWidth ? kLeftNote : kRightNote; }

fluid_synth_t* OpenSynth(fluid_settings_t* settings, const char* soundFont) {
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth == nullptr || fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED) return nullptr;
  fluid_synth_program_change(synth, 0, 0);
  return synth;
}

Window OpenWindow(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0,
                                            0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, "Floor");
  // The probe finds a program's window by the process id it announces.
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const auto pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, ButtonPressMask | ButtonReleaseMask);
  XMapWindow(display, window);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  const char* soundFont = argc > 1 ? argv[1] : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  const int period = argc > 2 ? std::stoi(argv[2]) : 64;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setstr(settings, "audio.driver", "pulseaudio");
  fluid_settings_setint(settings, "audio.period-size", period);
  fluid_settings_setint(settings, "audio.periods", 2);
  fluid_synth_t* synth = OpenSynth(settings, soundFont);
  fluid_audio_driver_t* driver = synth ? new_fluid_audio_driver(settings, synth) : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (driver == nullptr || display == nullptr) {
    std::cerr << "floor: no synth, audio or display\n";
    return 1;
  }
  OpenWindow(display);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == ButtonPress) fluid_synth_noteon(synth, 0, NoteAt(event.xbutton), kVelocity);
    if (event.type == ButtonRelease) fluid_synth_noteoff(synth, 0, NoteAt(event.xbutton));
  }
}
