// The toolkit behaviour the window relies on, with real Qt input events.
#include <QDialog>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>

#include "runtime/runtime_failure.h"
#include "support/recording_message_box.h"
#include "support/window_fixture.h"
#include "toolkit/dispatcher.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/h_scroll_bar.h"
#include "toolkit/key_rectangles.h"
#include "toolkit/label.h"
#include "toolkit/timer.h"

namespace {

using Strings = std::vector<std::string>;

// Tests share this fixture. Event handlers append a word to events, and a test compares the whole
// list, so both the number of events and their order are checked.
class ToolkitTest : public testing::Test {
 protected:
  ToolkitTest() {
    parent.resize(400, 200);
    parent.show();
  }

  // The dispatcher is built from box and process, so these two must stay declared before it.
  testing_support::RecordingMessageBox box;
  testing_support::RecordingProcess process;
  toolkit::Dispatcher dispatcher{box, process};
  toolkit::PointerDrag drag;
  QWidget parent;
  Strings events;
};

// The order of the log proves that Click runs inside SetListIndex: "click 1" comes before "after
// write". The second write of 1 changes nothing and so logs nothing.
TEST_F(ToolkitTest, AListRaisesClickInsideACodeWriteOnlyWhenTheSelectionChanges) {
  toolkit::DropDownList list(dispatcher, &parent);
  list.Click = [&] { events.push_back("click " + std::to_string(list.ListIndex())); };
  list.AddItem("a");
  list.AddItem("b");
  EXPECT_EQ(list.ListIndex(), -1);  // adding selects nothing
  EXPECT_EQ(list.NewIndex(), 1);
  list.SetListIndex(1);
  events.emplace_back("after write");
  list.SetListIndex(1);
  EXPECT_EQ(events, (Strings{"click 1", "after write"}));
  // With two items the last valid index is 1, so 2 is the first one past the end.
  EXPECT_THROW(list.SetListIndex(2), runtime::RuntimeFailure);
  list.SetItemData(0, -1);
  EXPECT_EQ(list.ItemData(0), -1);
}

// The handler throws in the middle of a Qt key event. The failure has to end up as one message and
// exit status 1 instead of passing through Qt's event delivery. The process is a recorder, so the
// test lives on and can send a second key, after which the log must still hold a single click.
TEST_F(ToolkitTest, AFailureInAUserEventEndsTheProgramAndNothingRunsAfterIt) {
  toolkit::DropDownList list(dispatcher, &parent);
  list.AddItem("a");
  list.AddItem("b");
  list.Click = [&] {
    events.emplace_back("click");
    throw runtime::RuntimeFailure::Overflow();
  };
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(process.endStatus, 1);
  ASSERT_EQ(box.prompts.size(), 1u);
  // The searched text is Chinese for "overflow", which ties the message to the failure thrown
  // above.
  EXPECT_NE(box.prompts[0].find("溢出"), std::string::npos);
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(events, Strings{"click"});
}

// Both steps are 1, so an arrow click and a track click each move the value by one. Change is
// attached last, which keeps the set-up out of events.
class ScrollBarTest : public ToolkitTest {
 protected:
  ScrollBarTest() : bar(dispatcher, &parent) {
    bar.setGeometry(10, 10, 200, 17);
    bar.setRange(0, 63);
    bar.setSingleStep(1);
    bar.setPageStep(1);
    bar.show();
    bar.Change = [&] { events.push_back("change " + std::to_string(bar.Value())); };
  }
  // Asks the style where a part of the bar lies, so that clicks hit it whatever the style's
  // measurements. The thumb and the track beside it shift with the value, so call this afresh for
  // each click.
  QPoint Centre(QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar).center();
  }

  toolkit::HScrollBar bar;
};

// The first write gives 36 and the repeated one raises nothing; the arrow then adds 1 for 37, and
// the track click takes 1 off for 36.
TEST_F(ScrollBarTest, ChangeOnCodeWritesArrowsAndTrackClicks) {
  bar.SetValue(36);
  bar.SetValue(36);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, Centre(QStyle::SC_ScrollBarAddLine));
  // This needs a value above the minimum, since at 0 there is no track left of the thumb to click
  // on.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, Centre(QStyle::SC_ScrollBarSubPage));
  EXPECT_EQ(events, (Strings{"change 36", "change 37", "change 36"}));
}

// Twelve moves of 5 px drag the thumb 60 px with no event while the button is held. The final
// value is only checked to be above 0, because how far 60 px carries it depends on the thumb's
// length in the style.
TEST_F(ScrollBarTest, ADraggedThumbChangesOnceWhenReleased) {
  const QPoint thumb = Centre(QStyle::SC_ScrollBarSlider);
  QTest::mousePress(&bar, Qt::LeftButton, {}, thumb);
  for (int dx = 5; dx <= 60; dx += 5) QTest::mouseMove(&bar, thumb + QPoint(dx, 0));
  EXPECT_TRUE(events.empty());
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, thumb + QPoint(60, 0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GT(bar.Value(), 0);
}

// The keys and the strip are built on the same PointerDrag, so an event on the strip can end a
// drag that began on a key.
class KeyRectanglesTest : public ToolkitTest {
 protected:
  // Three keys side by side, 300 twips wide (20 px at 96 dpi), and a strip below them.
  KeyRectanglesTest()
      : keys(dispatcher, drag, &parent,
             {{QRect(0, 0, 300, 600), false},
              {QRect(300, 0, 300, 600), false},
              {QRect(600, 0, 300, 600), false}},
             {0, 1, 2},
             [](float x, float y) {
               // Maps a point in twips to a key, or to -1 outside them all: x = 299 gives 0, 300
               // gives 1 and 899 gives 2. The bounds are tested first because integer division
               // rounds towards zero, and x = -1 would otherwise count as key 0.
               return y >= 0 && y < 600 && x >= 0 && x < 900 ? static_cast<int>(x) / 300 : -1;
             }),
        strip(dispatcher, drag, &parent) {
    strip.setGeometry(0, 60, 60, 20);
    strip.show();
    keys.show();
    keys.DragOver = [&](int16_t index, float, float, toolkit::KeyRectangles::DragState state) {
      // The state's number is the index here, so these names must keep the order of the DragState
      // values.
      static const char* names[] = {"enter", "leave", "over"};
      events.push_back(std::string(names[static_cast<int>(state)]) + " " + std::to_string(index));
    };
    strip.MouseMove = [&](int16_t, int16_t, float, float) { events.emplace_back("strip"); };
  }
  // Keys are in manual mode until this is called, so a test that wants drag events calls it before
  // the first press.
  void AllAutomatic() {
    for (int16_t i = 0; i < 3; ++i)
      keys.SetDragMode(i, toolkit::KeyRectangles::DragMode::Automatic);
  }

  toolkit::KeyRectangles keys;
  toolkit::Label strip;
};

// At 15 twips to the pixel, x = 5 and 8 fall on key 0 (75 and 120), 25 on key 1 (375) and 45 on
// key 2 (675). At y = 70 the point is at 1050 twips, below the keys' 600, so key 2 gets its leave
// and no other key an enter.
TEST_F(KeyRectanglesTest, ASweepGivesEnterOverAndLeaveWithTheLeaveFirst) {
  AllAutomatic();
  QTest::mousePress(&keys, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&keys, QPoint(8, 5));
  QTest::mouseMove(&keys, QPoint(25, 5));
  QTest::mouseMove(&keys, QPoint(45, 5));
  QTest::mouseMove(&keys, QPoint(45, 70));  // off the keys, over the strip
  QTest::mouseRelease(&keys, Qt::LeftButton, {}, QPoint(45, 70));
  // The button is up by now, so this move over key 0 must add nothing to the list.
  QTest::mouseMove(&keys, QPoint(5, 5));
  EXPECT_EQ(events,
            (Strings{"enter 0", "over 0", "leave 0", "enter 1", "leave 1", "enter 2", "leave 2"}));
  QTest::mouseMove(&strip, QPoint(10, 10));
  EXPECT_EQ(events.back(), "strip");
}

// The press on key 0 starts a drag whose release never comes, as when a box blocked the
// window. What comes next ends the drag if it shows the left button up or pressed anew.
TEST_F(KeyRectanglesTest, ADragWhoseReleaseWasLostEndsWhenAnEventShowsTheButtonUp) {
  using Type = QEvent::Type;
  // The button is the one that caused the event, none for a move, while held is the set that is
  // down at that moment. Stating both by hand lets a case show a release that no event reported.
  struct Event {
    QWidget* on;
    Type type;
    Qt::MouseButton button;
    Qt::MouseButtons held;
    QPoint at;
  };
  struct Case {
    const char* what;
    std::vector<Event> next;
    Strings raised;  // after "enter 0"
  };
  const Qt::MouseButton none = Qt::NoButton;
  const Qt::MouseButton left = Qt::LeftButton;
  const Qt::MouseButton right = Qt::RightButton;
  // In no case is "leave 0" expected: a drag whose release was lost ends silently. In the third
  // case the press on the strip ends it, so the move that follows reaches the strip although the
  // left button is held.
  const Case cases[] = {
      {"a move over the strip", {{&strip, Type::MouseMove, none, none, {10, 10}}}, {"strip"}},
      {"a press on key 1", {{&keys, Type::MouseButtonPress, left, left, {25, 5}}}, {"enter 1"}},
      {"a press on the strip, then a move over it with the button held",
       {{&strip, Type::MouseButtonPress, left, left, {10, 10}},
        {&strip, Type::MouseMove, none, left, {12, 10}}},
       {"strip"}},
      {"a move over key 1 with the right button only",
       {{&keys, Type::MouseMove, none, right, {25, 5}}},
       {}},
  };
  AllAutomatic();
  for (const Case& c : cases) {
    // The second case ends with a new drag open on key 1. The next round's press on key 0 replaces
    // it, so no release is needed between rounds.
    events.clear();
    QMouseEvent press(Type::MouseButtonPress, QPointF(5, 5), keys.mapToGlobal(QPointF(5, 5)), left,
                      left, {});
    QCoreApplication::sendEvent(&keys, &press);
    for (const Event& e : c.next) {
      QMouseEvent event(e.type, QPointF(e.at), e.on->mapToGlobal(QPointF(e.at)), e.button, e.held,
                        {});
      QCoreApplication::sendEvent(e.on, &event);
    }
    Strings expected{"enter 0"};
    expected.insert(expected.end(), c.raised.begin(), c.raised.end());
    EXPECT_EQ(events, expected) << c.what;
  }
}

// AllAutomatic is not called here, so the same kind of sweep raises no event. The indexes given to
// the fixture's keys are 0 to 2, which makes 3 the first one LookUp must refuse.
TEST_F(KeyRectanglesTest, APressInManualDragModeDoesNothing) {
  QTest::mousePress(&keys, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&keys, QPoint(25, 5));
  QTest::mouseRelease(&keys, Qt::LeftButton, {}, QPoint(25, 5));
  EXPECT_TRUE(events.empty());
  EXPECT_THROW(keys.LookUp(3), runtime::RuntimeFailure);
  EXPECT_NO_THROW(keys.LookUp(2));
}

// The dialog stays open for 100 ms, long enough for about twenty ticks at 5 ms. The closer is a
// plain QTimer outside the dispatcher, so it still fires and can count the ticks before it closes
// the dialog.
TEST_F(ToolkitTest, ATimerTickThatFallsWhileABoxIsOpenIsSkipped) {
  toolkit::Timer timer(dispatcher, toolkit::Timer::Clock::Real);
  timer.SetInterval(5);
  int ticks = 0;
  // Starts at -1 so that the 0 expected below also proves that the closer ran.
  int ticksInsideBox = -1;
  timer.Tick = [&] { ++ticks; };
  QDialog modal(&parent);
  modal.setModal(true);
  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    ticksInsideBox = ticks;
    modal.accept();
  });
  closer.start(100);
  timer.SetEnabled(true);
  ticks = 0;
  modal.exec();  // the dialog's own event loop serves the timer meanwhile
  EXPECT_EQ(ticksInsideBox, 0);
  QTest::qWait(50);
  EXPECT_GT(ticks, 0);  // and it ticks again once the box is closed
}

}  // namespace
