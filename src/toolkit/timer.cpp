/*
 * Turns QTimer timeouts into Tick calls through the dispatcher. Fire sends a manual timer down the
 * same path, including the modal check.
 */
#include "toolkit/timer.h"

#include <QApplication>

namespace toolkit {

Timer::Timer(Dispatcher& dispatcher, Clock clock) : dispatcher_(dispatcher), clock_(clock) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Timer::OnTimeout);
}

void Timer::SetEnabled(bool enabled) {
  // Starting a running QTimer again would restart its interval, so a repeated enable changes
  // nothing.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (clock_ == Clock::Manual) return;
  if (enabled) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void Timer::Fire() {
  if (clock_ == Clock::Manual && enabled_) OnTimeout();
}

void Timer::OnTimeout() {
  if (QApplication::activeModalWidget() != nullptr) return;
  dispatcher_.Raise([this] {
    if (Tick) Tick();
  });
}

}  // namespace toolkit
