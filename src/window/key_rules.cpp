// The rules that turn the mouse, the A and S keys and the mute strip into notes.
#include "runtime/checked_int.h"
#include "window/form1.h"
#include "window/key_geometry.h"
#include "window/midi_channel.h"

namespace window {

using runtime::Add16;

namespace {

constexpr int16_t kKeyOfA = 0;
constexpr int16_t kKeyOfS = 2;
constexpr int16_t kLeftButtonDownBit = 0x4000;

}  // namespace

// The trigger rule of both paths, each with its own memory of the key it sounded last: a
// new key sounds after the note-off of that one, and the same key again only when Retrigger
// is True.
void Form1::Trigger(int16_t& lastKey, int16_t key) {
  if (lastKey == key && state.Retrigger != runtime::True) return;
  midiOut.NoteOff(kChannel, Add16(state.BaseNote, lastKey));
  midiOut.NoteOn(kChannel, Add16(state.BaseNote, key), state.Velocity);
  lastKey = key;
  state.Retrigger = runtime::False;
}

// The mouse path, and the script's. The transition state plays no part.
void Form1::Picture1_DragOver(int16_t Index, float /*X*/, float /*Y*/,
                              toolkit::KeyRectangles::DragState /*State*/) {
  Trigger(state.LastMouseKey, Index);
}

// The computer-key path, polled every 100 ms: A wins over S, and only when neither is down
// does the left button decide whether the next trigger may strike its last key again.
void Form1::Timer1_Timer() {
  if (keyState_.GetAsyncKeyState(toolkit::kVirtualKeyA) != 0) {
    state.CurrentKeyboardKey = kKeyOfA;
  } else if (keyState_.GetAsyncKeyState(toolkit::kVirtualKeyS) != 0) {
    state.CurrentKeyboardKey = kKeyOfS;
  } else {
    const bool buttonDown =
        (keyState_.GetKeyState(toolkit::kVirtualKeyLeftButton) & kLeftButtonDownBit) != 0;
    state.Retrigger = buttonDown ? runtime::False : runtime::True;
    return;
  }
  Trigger(state.LastKeyboardKey, state.CurrentKeyboardKey);
}

// The mute strip: a note-off for the note of every key at the current base note. A pass
// to a missing device shows one box, not 65; every note-off is still attempted.
void Form1::Label1_MouseMove(int16_t /*Button*/, int16_t /*Shift*/, float /*X*/, float /*Y*/) {
  const OneBoxPerPass::Pass oneBox(midiErrorBoxes);
  for (int16_t i = 0; i < kKeyCount; i = Add16(i, 1)) {
    midiOut.NoteOff(kChannel, Add16(i, state.BaseNote));
  }
}

}  // namespace window
