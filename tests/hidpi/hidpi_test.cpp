// The window on a high-resolution screen: whether Qt scales it (QT_SCALE_FACTOR) or the
// screen's logical dpi grows, the window keeps its proportions, everything is drawn at the
// new size, and a point on the keyboard lands on the same key. The scale is set for the
// whole process, so each scale is one ctest run of this program.
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "support/window_fixture.h"
#include "toolkit/twips.h"
#include "window/key_geometry.h"

namespace {

using testing_support::WindowTest;

// What the window looks like at each scale these runs set; 96 dpi at scale 1 is not here,
// so a run whose setting Qt ignored fails instead of testing 96 dpi again.
struct Scale {
  int dpi;            // the screen's logical dpi
  double pixelRatio;  // device pixels per logical pixel
  QSize client;       // in logical pixels
  QSize grab;         // in device pixels
  int lineWidth;      // device pixels across a line or a key's outline
  int titlePixels;    // the title's font size in logical pixels
};

constexpr Scale kScales[] = {
    {96, 1.5, {623, 163}, {935, 245}, 2, 24},
    {96, 2.0, {623, 163}, {1246, 326}, 2, 24},
    {144, 1.0, {935, 245}, {935, 245}, 2, 36},
    {192, 1.0, {1246, 326}, {1246, 326}, 2, 48},
};

std::optional<Scale> ScaleOfThisRun() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  for (const Scale& scale : kScales) {
    if (scale.dpi == screen->logicalDotsPerInchX() &&
        scale.pixelRatio == screen->devicePixelRatio()) {
      return scale;
    }
  }
  return std::nullopt;
}

// The faces Qt draws the text with, one per glyph run, and whether any glyph is missing.
struct Rendering {
  QStringList faces;
  bool missingGlyph = false;
};

Rendering Render(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  Rendering rendering;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    rendering.faces << run.rawFont().familyName();
    rendering.missingGlyph |= run.glyphIndexes().contains(0);
  }
  return rendering;
}

bool DrawsChinese(const QString& face) {
  return QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese);
}

// Whether every aligned square of side `block` in the area is of one colour, as it would be
// in a picture drawn at the logical size and enlarged.
bool InUniformBlocks(const QImage& image, QRect area, int block) {
  for (int y = area.top(); y + block <= area.bottom(); y += block) {
    for (int x = area.left(); x + block <= area.right(); x += block) {
      const QImage square = image.copy(x, y, block, block);
      for (int i = 0; i < block * block; ++i) {
        if (square.pixel(i % block, i / block) != square.pixel(0, 0)) return false;
      }
    }
  }
  return true;
}

class HiDpiTest : public WindowTest {
 protected:
  void SetUp() override {
    const auto scale = ScaleOfThisRun();
    ASSERT_TRUE(scale) << "no expectations for "
                       << QGuiApplication::primaryScreen()->logicalDotsPerInchX() << " dpi at "
                       << QGuiApplication::primaryScreen()->devicePixelRatio() << "x";
    scale_ = *scale;
    Start();
    TakeSent();
  }

  QImage Grab() { return form().form.Client()->grab().toImage(); }

  // The device pixel that holds a point given in twips of the client area.
  QPoint DevicePixel(double xTwips, double yTwips) const {
    const double perTwip = toolkit::PixelsPerTwip() * scale_.pixelRatio;
    return {static_cast<int>(std::floor(xTwips * perTwip)),
            static_cast<int>(std::floor(yTwips * perTwip))};
  }

  QColor ColourAt(const QImage& image, double xTwips, double yTwips) const {
    return image.pixelColor(DevicePixel(xTwips, yTwips));
  }

  // How many pixels of one colour a row holds between two points, in twips.
  int PixelsOfColour(const QImage& image, QColor colour, double yTwips, double fromX,
                     double toX) const {
    const QPoint from = DevicePixel(fromX, yTwips);
    const int to = DevicePixel(toX, yTwips).x();
    int count = 0;
    for (int x = from.x(); x < to; ++x) count += image.pixelColor(x, from.y()) == colour;
    return count;
  }

  // A click exactly at this twip point, at the fractional position Qt reports for a
  // pointer on a scaled screen; what it sent last.
  std::string ClickAt(double xTwips, double yTwips) {
    const QPointF local =
        QPointF(xTwips, yTwips) * toolkit::PixelsPerTwip() - QPointF(form().Picture1->pos());
    Poll();  // with the button up, the key played last may sound again
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const auto buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent event(type, local, form().Picture1->mapToGlobal(local), Qt::LeftButton, buttons,
                        {});
      QCoreApplication::sendEvent(form().Picture1, &event);
    }
    const auto sent = TakeSent();
    return sent.empty() ? "" : sent.back();
  }

  Scale scale_{};
};

TEST_F(HiDpiTest, TheClientAreaKeepsItsProportions) {
  EXPECT_EQ(form().form.Client()->size(), scale_.client);
  const QPixmap grab = form().form.Client()->grab();
  EXPECT_EQ(grab.size(), scale_.grab);
  EXPECT_EQ(grab.devicePixelRatio(), scale_.pixelRatio);
}

TEST_F(HiDpiTest, KeysBackgroundAndLinesHaveTheirColoursAndWidths) {
  const QImage image = Grab();
  struct Case {
    int key;
    QColor colour;
  };
  for (const Case c :
       {Case{0, Qt::white}, Case{1, Qt::black}, Case{63, Qt::black}, Case{64, Qt::white}}) {
    const window::KeyRect key = window::KeyGeometry(c.key);
    const int y = key.black ? key.top + key.height / 2 : key.top + key.height * 7 / 8;
    EXPECT_EQ(ColourAt(image, key.left + key.width / 2.0, y), c.colour) << "key " << c.key;
  }
  EXPECT_EQ(ColourAt(image, 30, 2430), QColor(0, 0, 192));   // the window's background
  EXPECT_EQ(ColourAt(image, 600, 1120), QColor(0, 0, 128));  // the mute strip
  EXPECT_EQ(PixelsOfColour(image, QColor(128, 128, 255), 1800, 0, 120), scale_.lineWidth)
      << "Line3";
  // Between the centres of white keys 0 and 2: their shared outline, and nothing else dark.
  EXPECT_EQ(PixelsOfColour(image, Qt::black, 2300, 247, 487), scale_.lineWidth)
      << "the outline between keys 0 and 2";
}

TEST_F(HiDpiTest, APointInTwipsSoundsTheSameKeyAtEveryScale) {
  constexpr int kStartBaseNote = 36;  // the note of key 0 when the window opens
  struct Case {
    double x;
    double y;
    int key;
  };
  for (const Case c : {Case{187, 2300, 0}, Case{365, 1500, 1}, Case{365, 2280, 2},
                       Case{374, 2300, 2}, Case{9007, 1687, 63}, Case{9100, 2000, 64}}) {
    EXPECT_EQ(ClickAt(c.x, c.y), NoteOn(kStartBaseNote + c.key)) << c.x << ", " << c.y;
  }
}

// A text drawn at 96 dpi and then enlarged would fill squares of device pixels of one colour
// each; that is told only where each pixel at 96 dpi becomes a whole square of two or more.
TEST_F(HiDpiTest, TextsAreDrawnAtTheDevicesResolutionNotEnlarged) {
  constexpr double kBaseDpi = 96;
  const double enlargement = scale_.dpi / kBaseDpi * scale_.pixelRatio;
  const int block = static_cast<int>(enlargement);
  if (block < 2 || block != enlargement) GTEST_SKIP() << "no whole enlargement above 1 to tell";
  const int ratio = static_cast<int>(scale_.pixelRatio);
  const QRect title = form().Label3->geometry();
  const QRect inDevicePixels(title.topLeft() * ratio, title.size() * ratio);
  EXPECT_FALSE(InUniformBlocks(Grab(), inDevicePixels, block));
}

TEST_F(HiDpiTest, TheTextsAreDrawnAtTheNewSizeWithAChineseFace) {
  EXPECT_EQ(QFontInfo(form().Label3->font()).pixelSize(), scale_.titlePixels);
  const QWidget* const chinese[] = {form().Label4_0, form().Label4_1, form().Label7,  form().Label5,
                                    form().Label1,   form().Command1, form().Command2};
  for (const QWidget* widget : chinese) {
    const QString text = widget->property("text").toString();
    const Rendering rendering = Render(text, widget->font());
    EXPECT_FALSE(rendering.missingGlyph) << text.toStdString();
    EXPECT_TRUE(std::any_of(rendering.faces.begin(), rendering.faces.end(), DrawsChinese))
        << text.toStdString() << ": " << rendering.faces.join(", ").toStdString();
  }
}

}  // namespace
