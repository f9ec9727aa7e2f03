#include "toolkit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace toolkit {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr int kTwipsPerPixelAt96Dpi = 15;
}  // namespace

double PixelsPerTwip() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
  return dpi / kTwipsPerInch;
}

int ToPixels(int twips) { return static_cast<int>(std::lround(twips * PixelsPerTwip())); }

QRect ToPixels(int left, int top, int width, int height) {
  // Both edges are rounded, so neighbours that share an edge in twips share it in pixels.
  const int x = ToPixels(left);
  const int y = ToPixels(top);
  return {x, y, ToPixels(left + width) - x, ToPixels(top + height) - y};
}

float ToTwips(double pixels) { return static_cast<float>(pixels / PixelsPerTwip()); }

int LineWidth() { return ToPixels(kTwipsPerPixelAt96Dpi); }

}  // namespace toolkit
