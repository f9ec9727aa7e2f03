/*
 * Feeds a PulseAudio record stream into the level timeline. The loop's own thread runs OnRead,
 * which reduces each fragment to one level a frame, works out when it was played and hands both to
 * Append. Other threads take the loop's lock before they touch the stream. A pause gives up the
 * stream but keeps the context, on which StartStream builds a new one.
 */
#include "monitor_recorder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "clock.h"
#include "pulse_connection.h"

namespace {

constexpr int kChannels = 2;
// Small fragments make the source deliver often, so an onset is seen soon after it plays;
// the time of a frame does not depend on them.
constexpr uint32_t kFragmentFrames = 64;
constexpr size_t kFrameBytes = kChannels * sizeof(float);

}  // namespace

MonitorRecorder::MonitorRecorder(const std::string& source)
    : LevelRecording(kRate), loop_(pa_threaded_mainloop_new()), source_(source) {
  context_ = ConnectContext(loop_, "virelo-bench-recorder");
  // ConnectContext leaves the loop running and unlocked, while ConnectStream needs the lock for
  // its calls and for the wait at its end.
  pa_threaded_mainloop_lock(loop_);
  const bool ready = ConnectStream();
  pa_threaded_mainloop_unlock(loop_);
  if (!ready) throw std::runtime_error("cannot record " + source);
}

bool MonitorRecorder::ConnectStream() {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kRate), kChannels};
  stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
  pa_stream_set_state_callback(stream_, OnStreamState, loop_);
  pa_stream_set_read_callback(stream_, OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 64 frames of 8 bytes make 512 bytes, about 1.5 ms of sound at 44100 Hz.
  attr.fragsize = kFragmentFrames * kFrameBytes;
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  pa_stream_connect_record(stream_, source_.c_str(), &attr, flags);
  return WaitStreamReady(loop_, stream_);
}

void MonitorRecorder::StopStream() {
  pa_threaded_mainloop_lock(loop_);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  // Tells the destructor, should it run during a pause, that there is no stream left to release.
  stream_ = nullptr;
  pa_threaded_mainloop_unlock(loop_);
}

void MonitorRecorder::StartStream() {
  pa_threaded_mainloop_lock(loop_);
  ConnectStream();
  pa_threaded_mainloop_unlock(loop_);
}

MonitorRecorder::~MonitorRecorder() {
  // Called without the lock, since stopping waits for the loop's thread to end. After it no
  // callback can reach this object, so the rest needs no lock.
  pa_threaded_mainloop_stop(loop_);
  if (stream_ != nullptr) pa_stream_unref(stream_);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_threaded_mainloop_free(loop_);
}

void MonitorRecorder::OnStreamState(pa_stream* /*stream*/, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void MonitorRecorder::OnRead(pa_stream* stream, size_t /*bytes*/, void* self) {
  auto* recorder = static_cast<MonitorRecorder*>(self);
  const void* data = nullptr;
  size_t size = 0;
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &size) == 0 &&
         size > 0) {
    // The latency is the age of the oldest frame not yet read: the first of this fragment.
    pa_usec_t latency = 0;
    int negative = 0;
    const double now = NowMs();
    std::optional<double> played;
    // Fails until the first timing data has come; the block is then appended without a time. At
    // 5000 ms, a latency of 20000 us gives 4980 ms, and a negative one of 3000 us gives 5003 ms.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0)
      played = now - (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e3;
    // A hole (data == nullptr) is silence the source dropped; it still takes its frames.
    const size_t count = size / kFrameBytes;
    const auto* frames = static_cast<const float*>(data);
    recorder->levels_.assign(count, 0.0f);
    for (size_t i = 0; frames != nullptr && i < count; ++i)
      recorder->levels_[i] = std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1]));
    recorder->Append(recorder->levels_, played);
    // Only dropping moves on to the next fragment, and it ends the use of data, so the levels are
    // taken first. Holes must be dropped too.
    pa_stream_drop(stream);
  }
}
