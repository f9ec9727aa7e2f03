#pragma once

#include <QPoint>
#include <QRect>

namespace toolkit {

// Positions and sizes are given in twips, 1/1440 inch: 15 twips are one pixel at 96 dpi.
// Pixels = twips x logical dpi / 1440, so the layout keeps its proportions at any dpi.
double PixelsPerTwip();
int ToPixels(int twips);
QRect ToPixels(int left, int top, int width, int height);
float ToTwips(double pixels);
// The width of a drawn line or outline: one pixel at 96 dpi, and as wide as those 15 twips
// at any other dpi, so lines thicken with the keys and texts around them.
int LineWidth();

}  // namespace toolkit
