// Faults of the output layer: each operation failing with each code, at each moment of the
// program's life. The program shows exactly the boxes its rules call for, keeps its device
// handle in step with the layer, and plays again once the fault has cleared.
#include <QAbstractItemView>
#include <QTest>

#include <functional>
#include <optional>

#include "midi/result_codes.h"
#include "runtime/runtime_failure.h"
#include "support/window_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using testing_support::WindowTest;

enum class Moment { StartUp, Sweep, Performance, DeviceChange, Close };

// The operations that fail, together.
enum Failing : unsigned {
  kCount = 1,  // answers no device, as a failing count does: it has no code to give
  kCaps = 2,
  kOpen = 4,
  kClose = 8,
  kSend = 16,
  kErrorText = 32,  // with one other, so that there is an error to show
};

struct FaultRow {
  Moment moment;
  unsigned failing;
  int codeBoxes;      // boxes for the failing operation's code, shown first
  int noDeviceBoxes;  // then boxes for messages sent while no device is open
  bool deviceOpen;    // once the moment is over
  std::optional<int> endStatus;
};

// The device list is the mapper and one port. Start-up opens the mapper and sends two
// messages; the sweep sends two messages for each of its three keys and then passes over
// the mute strip once; the performance, started on the port, reopens the mapper, sends two
// messages for its instrument and four for each of its two steps, and its end passes over
// the strip, where a step whose messages fail shows one box and ends the performance; the
// device change closes the mapper and opens the port; the close closes it.
const FaultRow kRows[] = {
    {Moment::StartUp, kCount, 0, 0, true, {}},
    // No device describes itself, so there is no entry 0 to choose: a run-time failure.
    {Moment::StartUp, kCaps, 0, 0, false, 1},
    {Moment::StartUp, kOpen, 1, 2, false, {}},
    {Moment::StartUp, kClose, 0, 0, true, {}},
    {Moment::StartUp, kSend, 2, 0, true, {}},
    {Moment::StartUp, kErrorText | kSend, 2, 0, true, {}},
    {Moment::Sweep, kCount, 0, 0, true, {}},
    {Moment::Sweep, kCaps, 0, 0, true, {}},
    {Moment::Sweep, kOpen, 0, 0, true, {}},
    {Moment::Sweep, kClose, 0, 0, true, {}},
    {Moment::Sweep, kSend, 7, 0, true, {}},
    {Moment::Sweep, kErrorText | kSend, 7, 0, true, {}},
    {Moment::Performance, kCount, 0, 0, true, {}},
    {Moment::Performance, kCaps, 0, 0, true, {}},
    {Moment::Performance, kOpen, 1, 4, false, {}},
    {Moment::Performance, kClose, 1, 0, true, {}},
    {Moment::Performance, kSend, 4, 0, true, {}},
    {Moment::Performance, kErrorText | kSend, 4, 0, true, {}},
    {Moment::DeviceChange, kCount, 0, 0, true, {}},
    {Moment::DeviceChange, kCaps, 0, 0, true, {}},
    {Moment::DeviceChange, kOpen, 1, 0, false, {}},
    {Moment::DeviceChange, kClose, 1, 0, true, {}},
    {Moment::DeviceChange, kSend, 0, 0, true, {}},
    {Moment::DeviceChange, kErrorText | kOpen, 1, 0, false, {}},
    {Moment::Close, kCount, 0, 0, false, 0},
    {Moment::Close, kCaps, 0, 0, false, 0},
    {Moment::Close, kOpen, 0, 0, false, 0},
    {Moment::Close, kClose, 1, 0, false, 0},  // a failed close still forgets the handle
    {Moment::Close, kSend, 0, 0, false, 0},
    {Moment::Close, kErrorText | kClose, 1, 0, false, 0},
};

// 555 is a code without a text.
const uint32_t kCodes[] = {
    midi::kUnspecifiedError, midi::kInvalidHandle, midi::kNotReady,     midi::kNoSoundFont,
    midi::kNoAudioOutput,    midi::kPortGone,      midi::kPortNotFound, 555};

struct FaultCase {
  FaultRow row;
  uint32_t code;
};

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const FaultRow& row : kRows) {
    for (const uint32_t code : kCodes) {
      cases.push_back({row, code});
      if (row.failing == kCount) break;
    }
  }
  return cases;
}

std::string Describe(const FaultCase& c) {
  static const char* const kMoments[] = {"StartUp", "Sweep", "Performance", "DeviceChange",
                                         "Close"};
  static const char* const kOperations[] = {"Count", "Caps", "Open", "Close", "Send", "ErrorText"};
  std::string name = kMoments[static_cast<int>(c.row.moment)];
  for (std::size_t bit = 0; bit < std::size(kOperations); ++bit) {
    if ((c.row.failing & (1u << bit)) != 0) name += std::string("_") + kOperations[bit];
  }
  if (c.row.failing != kCount) name += "_" + std::to_string(c.code);
  return name;
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << Describe(c); }

class FaultInjectionTest : public WindowTest, public testing::WithParamInterface<FaultCase> {
 protected:
  FaultInjectionTest() { layer.devices = {{"端口 A"}}; }

  void Inject(unsigned failing, uint32_t code) {
    if ((failing & kCount) != 0) layer.countOverride = 0;
    if ((failing & kCaps) != 0) layer.fail.caps = code;
    if ((failing & kOpen) != 0) layer.fail.open = code;
    if ((failing & kClose) != 0) layer.fail.close = code;
    if ((failing & kSend) != 0) layer.fail.send = code;
    if ((failing & kErrorText) != 0) layer.fail.errorText = code;
  }

  void ClearFaults() {
    layer.fail = {};
    layer.countOverride.reset();
  }

  // Lives through the moment with the fault injected where it begins.
  void LiveThrough(Moment moment, const std::function<void()>& inject) {
    switch (moment) {
      case Moment::StartUp:
        inject();
        Start();
        break;
      case Moment::Sweep:
        Start();
        Poll();  // the button is up: the press sounds
        inject();
        Sweep({5, 6, 7});
        MoveOverStrip();
        break;
      case Moment::Performance:
        Start();
        ChooseThePort();
        WriteFile("haap.txt", "0\r\n12\r\nEnd\r\n");
        inject();
        QTest::mouseClick(form().Command2, Qt::LeftButton);
        for (int step = 0; step < 3; ++step) Step();
        break;
      case Moment::DeviceChange:
        Start();
        inject();
        ChooseThePort();
        break;
      case Moment::Close:
        Start();
        inject();
        QTest::mouseClick(form().Command1, Qt::LeftButton);
        break;
    }
  }

  void Sweep(std::initializer_list<int> keys) {
    PressKey(*keys.begin());
    for (auto key = keys.begin() + 1; key != keys.end(); ++key) MoveToKey(*key);
    ReleaseMouse();
  }

  // The user picks the last entry of the device list.
  void ChooseThePort() { QTest::keyClick(form().ComDevies, Qt::Key_End); }

  // The user picks the chosen entry once more, from the open drop-down: it opens again.
  void ChooseTheDeviceAgain() {
    form().ComDevies->showPopup();
    QTest::keyClick(form().ComDevies->view(), Qt::Key_Return);
  }

  static std::string PromptFor(uint32_t code, bool textFails) {
    const auto text = midi::ResultText(code);
    return textFails || !text ? std::string(128, ' ') : std::string(*text);
  }
};

TEST_P(FaultInjectionTest, ShowsTheBoxesTheRulesCallForAndPlaysOnOnceTheFaultClears) {
  const FaultRow& row = GetParam().row;
  LiveThrough(row.moment, [&] { Inject(row.failing, GetParam().code); });

  const bool textFails = (row.failing & kErrorText) != 0;
  Strings expected(row.codeBoxes, PromptFor(GetParam().code, textFails));
  expected.insert(expected.end(), row.noDeviceBoxes, PromptFor(midi::kInvalidHandle, textFails));
  Strings shown = box.prompts;
  if (row.endStatus == 1) {
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find(runtime::RuntimeFailure::InvalidListIndex(0).what()),
              std::string::npos)
        << shown.back();
    shown.pop_back();
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(process.endStatus, row.endStatus);
  EXPECT_EQ(form().midiOut.hMidiOut, layer.OpenHandle());
  EXPECT_EQ(form().midiOut.hMidiOut != 0, row.deviceOpen);
  EXPECT_FALSE(form().Timer2.Enabled());  // a performance is over, faults or not
  if (row.endStatus) return;

  ClearFaults();
  if (!row.deviceOpen) ChooseTheDeviceAgain();
  Poll();
  TakeSent();
  const int base = form().state.BaseNote;
  const int last = form().state.LastMouseKey;
  box.prompts.clear();
  Sweep({20, 21});
  EXPECT_EQ(TakeSent(), (Strings{NoteOff(base + last), NoteOn(base + 20), NoteOff(base + 20),
                                 NoteOn(base + 21)}));
  EXPECT_TRUE(box.prompts.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjectionTest, testing::ValuesIn(AllCases()),
                         [](const auto& info) { return Describe(info.param); });

}  // namespace
