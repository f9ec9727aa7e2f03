#include "monitor_recorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "clock.h"
#include "pulse_connection.h"

namespace {

constexpr int kChannels = 2;
// Small fragments make the source deliver often, so an onset is seen soon after it plays;
// the time of a frame does not depend on them.
constexpr uint32_t kFragmentFrames = 64;
constexpr size_t kFrameBytes = kChannels * sizeof(float);
constexpr std::ptrdiff_t kOriginReads = 150;
// A launch records for about a minute; a longer one only makes the storage grow.
constexpr size_t kReservedFrames = static_cast<size_t>(MonitorRecorder::kRate) * 300;

}  // namespace

MonitorRecorder::MonitorRecorder(const std::string& source) : loop_(pa_threaded_mainloop_new()) {
  levels_.reserve(kReservedFrames);
  origins_.reserve(kReservedFrames / kFragmentFrames);
  context_ = ConnectContext(loop_, "virelo-bench-recorder");
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kRate), kChannels};
  pa_threaded_mainloop_lock(loop_);
  stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
  pa_stream_set_state_callback(stream_, OnStreamState, loop_);
  pa_stream_set_read_callback(stream_, OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = kFragmentFrames * kFrameBytes;
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  pa_stream_connect_record(stream_, source.c_str(), &attr, flags);
  const bool ready = WaitStreamReady(loop_, stream_);
  pa_threaded_mainloop_unlock(loop_);
  if (!ready) throw std::runtime_error("cannot record " + source);
}

MonitorRecorder::~MonitorRecorder() {
  pa_threaded_mainloop_stop(loop_);
  pa_stream_unref(stream_);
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
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
      const double latencyMs = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e3;
      const std::lock_guard lock(recorder->mutex_);
      const auto frame = static_cast<int64_t>(recorder->levels_.size());
      recorder->origins_.push_back(
          {frame, now - latencyMs - static_cast<double>(frame) / kRate * 1e3});
    }
    // A hole (data == nullptr) is silence the source dropped; it still takes its frames.
    const size_t count = size / kFrameBytes;
    if (data == nullptr) {
      const std::vector<float> silence(count * kChannels, 0.0f);
      recorder->Append(silence.data(), count);
    } else {
      recorder->Append(static_cast<const float*>(data), count);
    }
    pa_stream_drop(stream);
  }
}

void MonitorRecorder::Append(const float* frames, size_t count) {
  {
    const std::lock_guard lock(mutex_);
    for (size_t i = 0; i < count; ++i) {
      levels_.push_back(std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1])));
    }
  }
  arrived_.notify_all();
}

double MonitorRecorder::OriginNear(int64_t frame) const {
  if (origins_.empty()) return NowMs();
  const auto at =
      std::lower_bound(origins_.begin(), origins_.end(), frame,
                       [](const Origin& origin, int64_t f) { return origin.frame < f; });
  // About 0.2 s of reads on either side; the median leaves out reads that came late.
  const auto position = at - origins_.begin();
  const auto from = std::max<std::ptrdiff_t>(0, position - kOriginReads);
  const auto to = std::min<std::ptrdiff_t>(std::ssize(origins_), position + kOriginReads);
  std::vector<double> near;
  for (auto i = from; i < to; ++i) near.push_back(origins_[static_cast<size_t>(i)].ms);
  if (near.empty()) return origins_.back().ms;
  std::nth_element(near.begin(), near.begin() + std::ssize(near) / 2, near.end());
  return near[near.size() / 2];
}

double MonitorRecorder::FrameTime(int64_t frame) const {
  return OriginNear(frame) + static_cast<double>(frame) / kRate * 1e3;
}

int64_t MonitorRecorder::FrameAt(double timeMs) const {
  const auto latest = static_cast<int64_t>(levels_.size());
  return static_cast<int64_t>(std::ceil((timeMs - OriginNear(latest)) * kRate / 1e3));
}

bool MonitorRecorder::WaitForFrame(std::unique_lock<std::mutex>& lock, int64_t frame,
                                   double deadlineMs) {
  while (static_cast<int64_t>(levels_.size()) <= frame) {
    if (NowMs() >= deadlineMs) return false;
    arrived_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

std::optional<double> MonitorRecorder::OnsetAfter(double fromMs, float level, double timeoutMs) {
  std::unique_lock lock(mutex_);
  const int64_t first = std::max<int64_t>(0, FrameAt(fromMs));
  const int64_t last = FrameAt(fromMs + timeoutMs);
  // Some slack past the last frame's time: the source delivers a little after it plays.
  const double deadline = fromMs + timeoutMs + 500;
  for (int64_t frame = first; frame <= last; ++frame) {
    if (!WaitForFrame(lock, frame, deadline)) return std::nullopt;
    if (levels_[static_cast<size_t>(frame)] >= level) {
      return FrameTime(frame);
    }
  }
  return std::nullopt;
}

bool MonitorRecorder::WaitQuiet(float level, double quietMs, double timeoutMs) {
  const auto window = static_cast<int64_t>(quietMs * kRate / 1e3);
  const double deadline = NowMs() + timeoutMs;
  std::unique_lock lock(mutex_);
  int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(levels_.size()) - window);
  int64_t quietFrom = frame;
  while (frame - quietFrom < window) {
    if (!WaitForFrame(lock, frame, deadline)) return false;
    if (levels_[static_cast<size_t>(frame)] >= level) quietFrom = frame + 1;
    ++frame;
  }
  return true;
}
