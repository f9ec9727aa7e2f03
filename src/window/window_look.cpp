/*
 * Turns the layout table's plain entries into Qt terms: text, font, alignment, border and palette
 * for a widget, and points and colours for the lines. ApplyLook finds out the widget's kind by
 * cast, so a widget that is neither label nor button gets only the font and colours.
 */
#include "window/window_look.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>

namespace window {

namespace {

// The title face, "黑体", or else a Chinese sans-serif face that is installed.
QFont TitleFont() {
  static const QStringList kFaces{
      QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Micro Hei"),
      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")};
  const QStringList installed = QFontDatabase::families();
  QFont font;
  // The first installed face in list order wins. With none installed the default family stays,
  // still at 18 points and bold.
  for (const QString& face : kFaces) {
    if (installed.contains(face)) {
      font.setFamily(face);
      break;
    }
  }
  font.setPointSize(18);
  font.setBold(true);
  return font;
}

// Every control starts from the desktop's colours, so a frame's background does not reach
// the system-coloured controls inside it; then its own colours are set.
void ApplyColours(QWidget& widget, const Look& look) {
  QPalette palette = QGuiApplication::palette();
  // Setting every resolve bit marks all roles as chosen here, so Qt takes none of them from the
  // parent widget's palette.
  palette.setResolveMask(~QPalette::ResolveMask(0));
  if (look.text) {
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      palette.setColor(role, ToQColor(*look.text));
    }
  } else if (qobject_cast<QLabel*>(&widget) != nullptr) {
    // A label draws its text with WindowText; without a colour of its own it takes the desktop's
    // button text colour.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ButtonText));
  }
  if (look.background) {
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
      palette.setColor(role, ToQColor(*look.background));
    }
  }
  widget.setPalette(palette);
  // Without a background the widget does not fill itself, so a label lets its container show
  // through.
  widget.setAutoFillBackground(look.background.has_value());
}

}  // namespace

QColor ToQColor(Rgb rgb) { return {rgb.r, rgb.g, rgb.b}; }

std::vector<toolkit::FormWindow::Line> LineTable() {
  std::vector<toolkit::FormWindow::Line> lines;
  for (const LineLayout& line : Lines()) {
    // The coordinates stay in twips here; no scaling to pixels is done.
    lines.push_back({QPoint(line.x1, line.y1), QPoint(line.x2, line.y2), ToQColor(line.colour)});
  }
  return lines;
}

void ApplyLook(QWidget& widget, const ControlLayout& control) {
  const QString text =
      QString::fromUtf8(control.text.data(), static_cast<qsizetype>(control.text.size()));
  if (auto* label = qobject_cast<QLabel*>(&widget)) {
    label->setText(text);
    label->setAlignment(control.look.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    if (control.look.sunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    button->setText(text);
  }
  if (control.look.titleFont) widget.setFont(TitleFont());
  ApplyColours(widget, control.look);
}

}  // namespace window
