/*
 * Keeps a playback stream fed with silence and, when asked, puts a click at the start of the next
 * block, reporting when that block will sound. Click runs on the caller's thread and OnWrite on
 * the loop's; they share clickWanted_ and clickAt_ under the loop's lock. Click sets the wish and
 * waits, and OnWrite stores the time and signals.
 */
#include "click_player.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "clock.h"
#include "monitor_recorder.h"
#include "pulse_connection.h"

namespace {

constexpr int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(float);
constexpr uint32_t kBufferFrames = 128;
constexpr size_t kClickFrames = 32;
constexpr float kClickLevel = 0.5f;

}  // namespace

ClickPlayer::ClickPlayer() : loop_(pa_threaded_mainloop_new()) {
  context_ = ConnectContext(loop_, "virelo-bench-click");
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(MonitorRecorder::kRate),
                              kChannels};
  pa_threaded_mainloop_lock(loop_);
  stream_ = pa_stream_new(context_, "click", &format, nullptr);
  pa_stream_set_state_callback(
      stream_,
      [](pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
      },
      loop_);
  pa_stream_set_write_callback(stream_, OnWrite, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 128 frames of 8 bytes make 1024 bytes.
  attr.tlength = kBufferFrames * kFrameBytes;
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  // Interpolation and automatic updates keep the timing current between the server's reports, so
  // OnWrite can read a latency without a round trip.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr);
  const bool ready = WaitStreamReady(loop_, stream_);
  pa_threaded_mainloop_unlock(loop_);
  if (!ready) throw std::runtime_error("cannot play to the default sink");
}

ClickPlayer::~ClickPlayer() {
  pa_threaded_mainloop_stop(loop_);
  pa_stream_unref(stream_);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_threaded_mainloop_free(loop_);
}

void ClickPlayer::OnWrite(pa_stream* stream, size_t bytes, void* self) {
  auto* player = static_cast<ClickPlayer*>(self);
  std::vector<float> data(bytes / sizeof(float), 0.0f);
  const bool click = player->clickWanted_;
  if (click)
    std::fill_n(data.begin(), std::min(data.size(), kClickFrames * kChannels), kClickLevel);
  pa_stream_write(stream, data.data(), data.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
  if (!click) return;
  // After the write the latency reaches to the end of what was just written; the click is
  // at its start.
  pa_usec_t latency = 0;
  int negative = 0;
  const double now = NowMs();
  // Until the stream has timing, clickWanted_ stays set: the next block carries a click again, and
  // Click goes on waiting.
  if (pa_stream_get_latency(stream, &latency, &negative) != 0) return;
  const double writtenMs =
      static_cast<double>(bytes) / static_cast<double>(kFrameBytes) / MonitorRecorder::kRate * 1e3;
  // With a latency of 5000 microseconds and a block of 2 ms, the click sounds 5 - 2 = 3 ms after
  // now.
  player->clickAt_ = now + (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e3 - writtenMs;
  player->clickWanted_ = false;
  pa_threaded_mainloop_signal(player->loop_, 0);
}

double ClickPlayer::Click() {
  pa_threaded_mainloop_lock(loop_);
  // Clears the previous click's time, or the wait below would end at once with it.
  clickAt_.reset();
  clickWanted_ = true;
  while (!clickAt_) pa_threaded_mainloop_wait(loop_);
  const double at = *clickAt_;
  pa_threaded_mainloop_unlock(loop_);
  return at;
}
