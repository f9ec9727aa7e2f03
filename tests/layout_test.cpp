// The window as it is drawn: size, border, colours, keys where they belong.
#include <QImage>
#include <QScreen>
#include <QTest>

#include "support/window_fixture.h"
#include "toolkit/twips.h"
#include "window/key_geometry.h"

namespace {

using testing_support::WindowTest;

// A table of chosen keys pins the layout in twips, then a loop over the keyboard checks the rule
// behind it: white key number w, counted from 0, starts at 120 + 240 * w, so key 12, with w = 7,
// starts at 1800.
TEST(KeyGeometryTest, KeysByIndex) {
  struct Case {
    int key;
    int left;
    bool black;
  };
  for (const Case c : {Case{0, 120, false}, Case{1, 300, true}, Case{11, 1560, false},
                       Case{12, 1800, false}, Case{63, 8940, true}, Case{64, 9000, false}}) {
    const window::KeyRect key = window::KeyGeometry(c.key);
    EXPECT_EQ(key.left, c.left) << c.key;
    EXPECT_EQ(key.black, c.black) << c.key;
    EXPECT_EQ(key.top, 1380);
    // A white key is 255 wide but the next one starts only 240 further on, so neighbours share a
    // strip of 15 twips.
    EXPECT_EQ(key.width, c.black ? 135 : 255);
    EXPECT_EQ(key.height, c.black ? 615 : 1035);
  }
  std::vector<int> whiteLefts;
  int blackKeys = 0;
  for (int key = 0; key < window::kKeyCount; ++key) {
    if (window::IsBlackKey(key)) {
      ++blackKeys;
      // Reading key - 1 needs key 0 to be white and each black key to follow a white one: key 1
      // starts at 120 + 180 = 300.
      EXPECT_EQ(window::KeyGeometry(key).left, window::KeyGeometry(key - 1).left + 180);
    } else {
      whiteLefts.push_back(window::KeyGeometry(key).left);
    }
  }
  EXPECT_EQ(blackKeys, 27);
  ASSERT_EQ(whiteLefts.size(), 38u);
  for (std::size_t w = 0; w < whiteLefts.size(); ++w) EXPECT_EQ(whiteLefts[w], 120 + 240 * int(w));
}

TEST(KeyGeometryTest, KeyUnderAPointIsTheTopMostKeyThere) {
  // Three keys meet at x 365: key 0 spans 120 to 375, key 1 spans 300 to 435 and key 2 starts at
  // 360. At y 1500 the black key wins; at 2280 it has already ended, at 1380 + 615 = 1995.
  EXPECT_EQ(window::KeyUnderPoint(365, 1500), 1);
  EXPECT_EQ(window::KeyUnderPoint(365, 2280), 2);  // where white keys 0 and 2 overlap
  // The last white key ends at 9000 + 255 = 9255 and the first starts at 120, so this point and
  // the next miss the keyboard and give -1.
  EXPECT_EQ(window::KeyUnderPoint(9300, 1500), -1);
  EXPECT_EQ(window::KeyUnderPoint(100, 1500), -1);
  EXPECT_EQ(window::KeyUnderPoint(9100, 2000), 64);
}

class LayoutTest : public WindowTest {
 protected:
  QColor PixelAt(const QImage& image, int xTwips, int yTwips) {
    return image.pixelColor(toolkit::ToPixels(xTwips), toolkit::ToPixels(yTwips));
  }
  QColor KeyCentreColour(const QImage& image, int key) {
    const window::KeyRect rect = window::KeyGeometry(key);
    // A white key is sampled at seven eighths of its height, at 1380 + 905 = 2285, which is below
    // the black keys' lower edge at 1995.
    const int y = rect.black ? rect.top + rect.height / 2 : rect.top + rect.height * 7 / 8;
    return PixelAt(image, rect.left + rect.width / 2, y);
  }
};

TEST_F(LayoutTest, TheClientAreaIs623By163PixelsAt96DpiAndCannotBeResized) {
  // At 96 DPI a pixel is 1440 / 96 = 15 twips. The pixel size below holds at that scale, so
  // another DPI stops the test here.
  ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96);
  auto& form = Start();
  EXPECT_EQ(form.form.Client()->size(), QSize(623, 163));
  EXPECT_EQ(form.form.minimumSize(), form.form.maximumSize());
  const Qt::WindowFlags flags = form.form.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(form.form.windowTitle(), QStringLiteral("Virelo"));
}

TEST_F(LayoutTest, KeysAndBackgroundHaveTheirColours) {
  auto& form = Start();
  const QImage image = form.form.Client()->grab().toImage();
  EXPECT_EQ(KeyCentreColour(image, 0), QColor(Qt::white));
  EXPECT_EQ(KeyCentreColour(image, 1), QColor(Qt::black));
  EXPECT_EQ(KeyCentreColour(image, 63), QColor(Qt::black));
  EXPECT_EQ(KeyCentreColour(image, 64), QColor(Qt::white));
  EXPECT_EQ(PixelAt(image, 30, 2430), QColor(0, 0, 192));      // the window's background
  EXPECT_EQ(PixelAt(image, 60, 1800), QColor(128, 128, 255));  // Line3
  EXPECT_EQ(PixelAt(image, 600, 1120), QColor(0, 0, 128));     // the mute strip
}

TEST_F(LayoutTest, ControlsSitWhereTheyAreLaidOut) {
  auto& form = Start();
  EXPECT_EQ(form.Command2->geometry(), QRect(296, 12, 97, 17));
  EXPECT_EQ(form.ComDevies->geometry(), QRect(44, 12, 189, 20));
  EXPECT_EQ(form.Label1->geometry(), QRect(16, 68, 593, 21));
  EXPECT_EQ(form.Picture1->geometry().topLeft(), QPoint(8, 92));
  // The captions end in U+2236, the ratio sign, which looks like a colon but does not compare
  // equal to one.
  EXPECT_EQ(form.Label4_0->text(), QStringLiteral("设备\u2236"));
  EXPECT_EQ(form.Label4_1->text(), QStringLiteral("乐器\u2236"));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("音调\u2236"));
  EXPECT_EQ(form.Label5->text(), QStringLiteral("音量\u2236"));
  EXPECT_EQ(form.Command2->text(), QStringLiteral("演奏家Tarv"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("消音板"));
  // The caption label lies under the list to its right.
  const auto siblings = form.Frame1->children();
  // Qt paints siblings in the order of children(), later ones on top, so the lower index is the
  // one underneath.
  EXPECT_LT(siblings.indexOf(form.Label4_0), siblings.indexOf(form.ComDevies));
  EXPECT_FALSE(form.Command1->isDefault());
  EXPECT_FALSE(form.Command2->autoDefault());
}

TEST_F(LayoutTest, TheTimersTickEvery100And150MillisecondsAndOnlyTimer1RunsAtFirst) {
  auto& form = Start();
  struct Case {
    const char* name;
    const toolkit::Timer& timer;
    int interval;
    bool enabled;
  };
  for (const Case& c :
       {Case{"Timer1", form.Timer1, 100, true}, Case{"Timer2", form.Timer2, 150, false}}) {
    EXPECT_EQ(c.timer.Interval(), c.interval) << c.name;
    EXPECT_EQ(c.timer.Enabled(), c.enabled) << c.name;
  }
}

}  // namespace
