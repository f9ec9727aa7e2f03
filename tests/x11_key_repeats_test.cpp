// What the X11 filter drops of the key events X sends with detectable auto-repeat: the
// repeated presses of the keys it was given, and nothing else.
#include "toolkit/x11_key_repeats.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QByteArray>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kA = 38;  // the key codes that type A and S and move right on a PC keyboard
constexpr uint8_t kS = 39;
constexpr uint8_t kRight = 114;

struct XEvent {
  uint8_t type;
  uint8_t code = 0;  // a key's; focus events have none
  bool dropped;
};

struct RepeatCase {
  std::string name;
  std::vector<XEvent> events;
};

void PrintTo(const RepeatCase& repeatCase, std::ostream* out) { *out << repeatCase.name; }

class X11KeyRepeatsTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(X11KeyRepeatsTest, DropsOnlyTheRepeatedPressesOfItsKeys) {
  toolkit::X11KeyRepeats filter({kA, kS});
  for (const XEvent& expected : GetParam().events) {
    xcb_key_press_event_t event{};  // a key release and a focus change fit in it as well
    event.response_type = expected.type;
    event.detail = expected.code;
    EXPECT_EQ(filter.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &event, nullptr),
              expected.dropped)
        << "event " << int{expected.type} << " of key " << int{expected.code};
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11KeyRepeatsTest,
    testing::Values(RepeatCase{"AHeldThenStruckAgain",
                               {{XCB_KEY_PRESS, kA, false},
                                {XCB_KEY_PRESS, kA, true},
                                {XCB_KEY_PRESS, kA, true},
                                {XCB_KEY_RELEASE, kA, false},
                                {XCB_KEY_PRESS, kA, false}}},
                    RepeatCase{"SHeldWhileAIsStruck",
                               {{XCB_KEY_PRESS, kS, false},
                                {XCB_KEY_PRESS, kA, false},
                                {XCB_KEY_PRESS, kS, true},
                                {XCB_KEY_RELEASE, kA, false},
                                {XCB_KEY_PRESS, kS, true}}},
                    // A held arrow key goes on stepping whatever has the focus.
                    RepeatCase{"OtherKeysRepeat",
                               {{XCB_KEY_PRESS, kRight, false}, {XCB_KEY_PRESS, kRight, false}}},
                    // Released while another window had the focus, A's next press is a new one.
                    RepeatCase{"AReleasedElsewhere",
                               {{XCB_KEY_PRESS, kA, false},
                                {XCB_FOCUS_OUT, 0, false},
                                {XCB_FOCUS_IN, 0, false},
                                {XCB_KEY_PRESS, kA, false}}},
                    // The top bit marks an event that another client sent: it counts as well.
                    RepeatCase{
                        "SentByAnotherClient",
                        {{XCB_KEY_PRESS | 0x80, kA, false}, {XCB_KEY_PRESS | 0x80, kA, true}}}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

TEST(X11KeyRepeatsOtherEventsTest, PassesEventsOfOtherKinds) {
  toolkit::X11KeyRepeats filter({kA});
  xcb_key_press_event_t press{};
  press.response_type = XCB_KEY_PRESS;
  press.detail = kA;
  EXPECT_FALSE(filter.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &press, nullptr));
  EXPECT_FALSE(filter.nativeEventFilter(QByteArrayLiteral("windows_generic_MSG"), &press, nullptr));
}

}  // namespace
