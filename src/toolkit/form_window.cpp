/*
 * Provides the fixed-size window and paints its client area. Measures come in as twips and become
 * pixels when the surface is sized and painted. Load and Unload run through the dispatcher, so
 * neither runs once the program has ended.
 */
#include "toolkit/form_window.h"

#include <QCloseEvent>
#include <QLayout>
#include <QPainter>
#include <utility>

#include "toolkit/twips.h"

namespace toolkit {

namespace {

// The client area: its background and the lines drawn on its surface.
class Surface : public QWidget {
 public:
  Surface(QColor background, std::vector<FormWindow::Line> lines)
      : background_(background), lines_(std::move(lines)) {}

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // Lines are drawn over the background in list order, so a later line covers an earlier one
    // where they cross.
    for (const auto& line : lines_) {
      painter.setPen(QPen(line.colour, LineWidth()));
      painter.drawLine(QPoint(ToPixels(line.from.x()), ToPixels(line.from.y())),
                       QPoint(ToPixels(line.to.x()), ToPixels(line.to.y())));
    }
  }

 private:
  QColor background_;
  std::vector<FormWindow::Line> lines_;
};

}  // namespace

FormWindow::FormWindow(Dispatcher& dispatcher) : dispatcher_(dispatcher) {
  // CustomizeWindowHint switches off the default title-bar hints, so the maximise button stays
  // away because it is not listed.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
}

void FormWindow::SetClient(int widthTwips, int heightTwips, QColor background,
                           std::vector<Line> lines) {
  // The main window takes ownership of the surface and deletes an earlier one, along with the
  // controls placed in it.
  auto* surface = new Surface(background, std::move(lines));
  surface->setFixedSize(ToPixels(widthTwips), ToPixels(heightTwips));
  setCentralWidget(surface);
  // The border is a fixed single line: the window takes the size of its contents.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FormWindow::ShowAfterLoad() {
  dispatcher_.Raise([this] {
    if (Load) Load();
  });
  if (!dispatcher_.Ended()) show();
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // Accepted before Unload runs, so the handler cannot keep the window open, and the close goes
  // ahead even when the dispatcher skips the handler.
  event->accept();
  dispatcher_.Raise([this] {
    if (Unload) Unload();
  });
}

}  // namespace toolkit
