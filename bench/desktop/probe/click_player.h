#pragma once

#include <pulse/pulseaudio.h>

#include <optional>

// Plays silence to the default sink and, on demand, a short click whose playing time is
// known from the stream's own latency when it is written: the reference the recorder's
// timing is checked against.
class ClickPlayer {
 public:
  ClickPlayer();
  ~ClickPlayer();
  ClickPlayer(const ClickPlayer&) = delete;
  ClickPlayer& operator=(const ClickPlayer&) = delete;

  // Plays a click with the next data the sink asks for; returns when it will be played.
  double Click();

 private:
  static void OnWrite(pa_stream* stream, size_t bytes, void* self);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool clickWanted_ = false;
  std::optional<double> clickAt_;
};
