#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <vector>

#include "toolkit/dispatcher.h"

namespace toolkit {

// A top-level window of fixed size: a single-line border, minimise and close but no
// maximise, a menu bar, and a client area with its own background colour on which lines
// are drawn beneath every control. Load is raised once before the window is first shown;
// Unload for every close, from code, from a menu or from the title bar.
class FormWindow : public QMainWindow {
 public:
  struct Line {
    QPoint from;  // twips
    QPoint to;
    QColor colour;
  };

  explicit FormWindow(Dispatcher& dispatcher);

  // The client area below the menu bar, the container of the window's own controls.
  [[nodiscard]] QWidget* Client() const { return centralWidget(); }
  void SetClient(int widthTwips, int heightTwips, QColor background, std::vector<Line> lines);
  // Raises Load, then shows the window unless the program ended meanwhile.
  void ShowAfterLoad();

  std::function<void()> Load;
  std::function<void()> Unload;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Dispatcher& dispatcher_;
};

}  // namespace toolkit
