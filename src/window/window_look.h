#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "toolkit/form_window.h"
#include "window/layout_table.h"

namespace window {

QColor ToQColor(Rgb rgb);
std::vector<toolkit::FormWindow::Line> LineTable();
// Gives a control its text, colours, font, alignment and border from its layout entry.
void ApplyLook(QWidget& widget, const ControlLayout& control);

}  // namespace window
