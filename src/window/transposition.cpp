// Transposition and velocity: the two scroll bars and the note-name box.
#include "window/form1.h"
#include "window/note_name.h"

namespace window {

void Form1::HScroll1_Change() {
  state.BaseNote = HScroll1->Value();
  const std::string_view name = NoteName(static_cast<int16_t>(state.BaseNote % 12));
  Label2->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void Form1::HScroll2_Change() { state.Velocity = HScroll2->Value(); }

}  // namespace window
