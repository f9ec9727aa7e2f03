#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "toolkit/dispatcher.h"
#include "toolkit/pointer_drag.h"

namespace toolkit {

// The control array of key rectangles, drawn and hit-tested by one widget.
//
// In automatic drag mode a left press on a key starts a drag of it. While the button is
// held, DragOver goes to the key under the pointer when the pointer enters it (the press
// itself enters the pressed key), at each movement over it, and when it leaves it; the
// leave of one key comes before the enter of the next. The release ends the drag and
// raises nothing; so does any later event that finds the button up, should the release
// itself be lost. A press on a key in manual drag mode does nothing.
class KeyRectangles : public QWidget {
 public:
  enum class DragState : int16_t { Enter = 0, Leave = 1, Over = 2 };
  enum class DragMode { Manual, Automatic };

  struct Key {
    QRect twips;  // in the container's twips
    bool black;
  };

  // `paintOrder` lists key indexes from the bottom of the stack to the top; `keyAt`
  // answers the key under a point of the container in twips, or -1.
  KeyRectangles(Dispatcher& dispatcher, PointerDrag& drag, QWidget* parent, std::vector<Key> keys,
                std::vector<int> paintOrder, std::function<int(float x, float y)> keyAt);

  [[nodiscard]] int16_t Count() const { return static_cast<int16_t>(keys_.size()); }
  // Looking up a key index that has no rectangle is a run-time failure.
  void LookUp(int16_t index) const;
  void SetDragMode(int16_t index, DragMode mode);
  [[nodiscard]] DragMode GetDragMode(int16_t index) const;

  std::function<void(int16_t index, float x, float y, DragState state)> DragOver;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] QPointF ContainerTwips(QPointF local) const;
  [[nodiscard]] int KeyAt(QPointF local) const;
  void Raise(int key, QPointF local, DragState state);

  Dispatcher& dispatcher_;
  PointerDrag& drag_;
  std::vector<Key> keys_;
  std::vector<int> paintOrder_;
  std::function<int(float, float)> keyAt_;
  std::vector<DragMode> modes_;
  QRect originTwips_;
  int current_ = -1;  // the key under the pointer during a drag
};

}  // namespace toolkit
