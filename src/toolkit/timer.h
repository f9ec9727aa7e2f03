#pragma once

#include <QTimer>
#include <functional>

#include "toolkit/dispatcher.h"

namespace toolkit {

// A timer that raises Timer once per interval while enabled. It is a precise timer: each
// tick is due one interval after the previous one was due, so ticks do not drift. A tick
// that falls while a message box is open is skipped, so no handler runs inside a box that
// it, or another handler, opened.
class Timer : public QObject {
 public:
  // A manual timer never ticks by itself: Fire() stands in for its ticks, so tests step
  // time by hand.
  enum class Clock { Real, Manual };

  Timer(Dispatcher& dispatcher, Clock clock);

  void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }
  [[nodiscard]] int Interval() const { return timer_.interval(); }
  void SetEnabled(bool enabled);
  [[nodiscard]] bool Enabled() const { return enabled_; }
  // One tick of a manual timer, when it is enabled.
  void Fire();

  std::function<void()> Tick;

 private:
  void OnTimeout();

  Dispatcher& dispatcher_;
  Clock clock_;
  bool enabled_ = false;
  QTimer timer_;
};

}  // namespace toolkit
