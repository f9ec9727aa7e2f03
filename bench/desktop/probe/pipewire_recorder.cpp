#include "pipewire_recorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr uint32_t kFrameBytes = PipeWireStereoStream::kFrameBytes;
// The period Virelo and the floor play at. Asking for none, the recorder kept the graph at
// PipeWire's default of 1024 frames while they were silent, and the first note after a rest
// waited up to a 1024-frame cycle for the graph to change its period: 27-28 ms instead of 9.
// VMPK, through pipewire-pulse with a longer buffer of its own, answers sooner at it too.
constexpr const char* kLatency = "128/48000";

}  // namespace

PipeWireRecorder::PipeWireRecorder() : RealtimeRecording(kRate) {
  const bool open =
      stream_.Open({.name = "virelo-bench-recorder",
                    .properties = pw_properties_new(
                        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                        PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_NODE_LATENCY, kLatency, nullptr),
                    .direction = PW_DIRECTION_INPUT,
                    .rate = static_cast<uint32_t>(kRate),
                    .process = OnProcess,
                    .data = this});
  if (!open) throw std::runtime_error("no PipeWire daemon");
  StartFollowing();
}

void PipeWireRecorder::OnProcess(void* self) {
  auto* recorder = static_cast<PipeWireRecorder*>(self);
  pw_stream* stream = recorder->stream_.Stream();
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
  if (buffer == nullptr) return;
  const spa_data& data = buffer->buffer->datas[0];
  const auto* frames = static_cast<const float*>(data.data);
  if (frames != nullptr && data.chunk != nullptr) {
    const uint32_t count = std::min(data.chunk->size / kFrameBytes, kMaxCycleFrames);
    frames += data.chunk->offset / sizeof(float);
    for (uint32_t i = 0; i < count; ++i)
      recorder->cycleLevels_[i] = std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1]));
    pw_time time{};
    pw_stream_get_time_n(stream, &time, sizeof time);
    // The first frame of this buffer left the sink `delay` ticks before the report.
    const double delayMs = time.rate.denom == 0 ? 0.0
                                                : static_cast<double>(time.delay) * time.rate.num /
                                                      time.rate.denom * 1e3;
    recorder->PushCycle(std::span(recorder->cycleLevels_.data(), count),
                        static_cast<double>(time.now) / 1e6 - delayMs);
  }
  pw_stream_queue_buffer(stream, buffer);
}
