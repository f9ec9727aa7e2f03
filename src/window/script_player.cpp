// The script player: "haap.txt", one line per 150 ms tick, until its line "End".
//
// A script that cannot be played ends its performance, never the program: a missing file
// or a short instrument list stops the start, the end of the file ends the tune as "End"
// would, and a step naming a key that does not exist ends it with a message. A device that
// fails ends it too: the first failed message of a step shows its box, the step's other
// messages go ahead without one, and the tune ends after that step as at "End". Otherwise a
// tune of hundreds of steps would bring a box for every message, and while a box is up the
// window cannot even be closed.
#include "runtime/checked_int.h"
#include "runtime/runtime_failure.h"
#include "runtime/step_number.h"
#include "window/form1.h"

namespace window {

using runtime::Add16;
using runtime::RuntimeFailure;

namespace {

constexpr const char* kScriptFile = "haap.txt";
constexpr int16_t kScriptDevice = 0;
constexpr int16_t kScriptInstrument = 9;
constexpr int16_t kScriptBaseNote = 32;
constexpr int16_t kHoldStep = 100;  // this value and above sound nothing
constexpr int16_t kLowerKeyOffset = 7;
constexpr int16_t kUpperKeyOffset = 24;  // two octaves above the lower key
constexpr std::string_view kEndLine = "End";
constexpr auto kCalledByScript = toolkit::KeyRectangles::DragState::Leave;

}  // namespace

void Form1::Command2_Click() {
  if (ComSounds->ListCount() <= kScriptInstrument) {
    messageBox_.Show("乐器列表只有 " + std::to_string(ComSounds->ListCount()) +
                     " 项，演奏用第 10 项乐器，所以没有开始演奏。");
    return;
  }
  try {
    script_.emplace(programFolder_ / kScriptFile);
  } catch (const RuntimeFailure& failure) {
    messageBox_.Show(std::string(failure.what()) + "，所以没有开始演奏。");
    return;
  }
  scriptLine_ = 0;
  ComDevies->SetListIndex(kScriptDevice);
  ComSounds->SetListIndex(kScriptInstrument);
  HScroll1->SetValue(kScriptBaseNote);
  Timer2.SetEnabled(true);
  Command2->setEnabled(false);
}

void Form1::Timer2_Timer() {
  // A tune without its "End" is simply over when its last line has played.
  if (!script_ || script_->AtEnd()) {
    EndPerformance();
    return;
  }
  const std::string line = script_->ReadLine();
  ++scriptLine_;
  if (runtime::TrimSpaces(line) == kEndLine) {
    EndPerformance();
    return;
  }
  bool deviceFailed = false;
  try {
    const OneBoxPerPass::Pass oneBox(midiErrorBoxes);
    PlayStep(line);
    deviceFailed = oneBox.Failed();
  } catch (const RuntimeFailure& failure) {
    if (failure.kind() != RuntimeFailure::Kind::NoSuchKey &&
        failure.kind() != RuntimeFailure::Kind::Overflow) {
      throw;
    }
    EndPerformance();
    messageBox_.Show(std::string(kScriptFile) + " 第 " + std::to_string(scriptLine_) + " 行“" +
                     line + "”无法演奏：" + failure.what() + "。演奏已结束。");
    return;
  }
  state.Retrigger = runtime::True;
  if (deviceFailed) EndPerformance();
}

// Two keys through the drag-over rule, the lower one and the one two octaves above; a
// value of 100 or more holds the note of the step before.
void Form1::PlayStep(const std::string& line) {
  const int16_t value = runtime::ReadRoundedNumber(runtime::TrimSpaces(line));
  if (value >= kHoldStep) return;
  const int16_t lower = Add16(value, kLowerKeyOffset);
  Picture1->LookUp(lower);
  Picture1_DragOver(lower, 1.0F, 1.0F, kCalledByScript);
  const int16_t upper = Add16(lower, kUpperKeyOffset);
  Picture1->LookUp(upper);
  Picture1_DragOver(upper, 1.0F, 1.0F, kCalledByScript);
}

void Form1::EndPerformance() {
  script_.reset();
  Timer2.SetEnabled(false);
  Command2->setEnabled(true);
  Label1_MouseMove(0, 0, 1.0F, 1.0F);
}

}  // namespace window
