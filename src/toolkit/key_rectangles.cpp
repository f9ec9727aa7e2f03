/*
 * Paints a group of keys as one widget and turns mouse events over them into DragOver calls. A
 * left press on a key in automatic mode starts the drag; moves then compare the key under the
 * pointer with current_ and raise Enter, Over or Leave. Positions go from widget pixels to
 * container twips before keyAt_ is asked, and to twips from the key's corner before the handler
 * sees them. PointerDrag holds whether a drag is running, so it is shown the mouse event first in
 * all three mouse handlers.
 */
#include "toolkit/key_rectangles.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "runtime/runtime_failure.h"
#include "toolkit/twips.h"

namespace toolkit {

namespace {

// The smallest rectangle around all keys; the empty starting rectangle adds nothing to the union.
QRect Bounds(const std::vector<KeyRectangles::Key>& keys) {
  QRect bounds;
  for (const auto& key : keys) bounds = bounds.united(key.twips);
  return bounds;
}

}  // namespace

// modes_ and originTwips_ are computed from keys_, so keys_ must be declared before them in the
// class.
KeyRectangles::KeyRectangles(Dispatcher& dispatcher, PointerDrag& drag, QWidget* parent,
                             std::vector<Key> keys, std::vector<int> paintOrder,
                             std::function<int(float x, float y)> keyAt)
    : QWidget(parent),
      dispatcher_(dispatcher),
      drag_(drag),
      keys_(std::move(keys)),
      paintOrder_(std::move(paintOrder)),
      keyAt_(std::move(keyAt)),
      modes_(keys_.size(), DragMode::Manual),
      originTwips_(Bounds(keys_)) {
  setGeometry(
      ToPixels(originTwips_.x(), originTwips_.y(), originTwips_.width(), originTwips_.height()));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void KeyRectangles::LookUp(int16_t index) const {
  if (index < 0 || index >= Count()) throw runtime::RuntimeFailure::NoSuchKey(index);
}

void KeyRectangles::SetDragMode(int16_t index, DragMode mode) {
  LookUp(index);
  modes_[index] = mode;
}

KeyRectangles::DragMode KeyRectangles::GetDragMode(int16_t index) const {
  LookUp(index);
  return modes_[index];
}

void KeyRectangles::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QPalette system = QGuiApplication::palette();
  const int lineWidth = LineWidth();
  painter.setPen(QPen(system.color(QPalette::Text), lineWidth));
  // The pen straddles the path, so the path runs half a line inside the rectangle.
  const double inset = lineWidth / 2.0;
  // Keys are converted at their container position and then shifted by the widget's corner, so
  // rounding does not depend on where the widget starts.
  const QPoint origin = ToPixels(originTwips_.x(), originTwips_.y(), 0, 0).topLeft();
  // Later entries cover earlier ones, so a key that lies on top of others must come after them in
  // paintOrder_.
  for (const int index : paintOrder_) {
    const Key& key = keys_[index];
    const QRect pixels =
        ToPixels(key.twips.x(), key.twips.y(), key.twips.width(), key.twips.height())
            .translated(-origin);
    painter.fillRect(pixels, key.black ? QColor(0, 0, 0) : system.color(QPalette::Base));
    // The outline lies inside the rectangle, so neighbours' outlines coincide.
    painter.drawRect(QRectF(pixels).adjusted(inset, inset, -inset, -inset));
  }
}

// Adding pos() moves the point from this widget into its parent, the system in which the key
// rectangles are given.
QPointF KeyRectangles::ContainerTwips(QPointF local) const {
  const QPointF inContainer = local + QPointF(pos());
  return {ToTwips(inContainer.x()), ToTwips(inContainer.y())};
}

int KeyRectangles::KeyAt(QPointF local) const {
  const QPointF twips = ContainerTwips(local);
  return keyAt_(static_cast<float>(twips.x()), static_cast<float>(twips.y()));
}

// `key` must be a valid index. On Leave the pointer is usually outside the key, so the position
// can be negative: a key starting at 900 twips left towards 870 reports x as -30.
void KeyRectangles::Raise(int key, QPointF local, DragState state) {
  if (!DragOver) return;
  const QPointF inKey = ContainerTwips(local) - QPointF(keys_[key].twips.topLeft());
  dispatcher_.Raise([&] {
    DragOver(static_cast<int16_t>(key), static_cast<float>(inKey.x()),
             static_cast<float>(inKey.y()), state);
  });
}

void KeyRectangles::mousePressEvent(QMouseEvent* event) {
  drag_.SeeMouseEvent(*event);
  if (event->button() != Qt::LeftButton) return;
  const int key = KeyAt(event->position());
  // The test for no key comes first, since a negative number must not index modes_.
  if (key < 0 || modes_[key] != DragMode::Automatic) return;
  drag_.Start();
  // Set before Enter is raised, so the next move on this key counts as Over.
  current_ = key;
  Raise(key, event->position(), DragState::Enter);
}

void KeyRectangles::mouseMoveEvent(QMouseEvent* event) {
  drag_.SeeMouseEvent(*event);
  if (!drag_.InProgress()) return;
  const int key = KeyAt(event->position());
  // Also true when the pointer stays off the keys, with both at the same negative value; then
  // nothing is raised.
  if (key == current_) {
    if (key >= 0) Raise(key, event->position(), DragState::Over);
    return;
  }
  // Moving from key 3 to key 4 raises Leave for 3, then Enter for 4; moving off the keys raises
  // only the Leave.
  const int left = std::exchange(current_, key);
  if (left >= 0) Raise(left, event->position(), DragState::Leave);
  // Asked again because the Leave handler has run in between and the drag may be over.
  if (key >= 0 && drag_.InProgress()) Raise(key, event->position(), DragState::Enter);
}

// The release ends the drag and raises nothing.
void KeyRectangles::mouseReleaseEvent(QMouseEvent* event) { drag_.SeeMouseEvent(*event); }

}  // namespace toolkit
