#include "pipewire_recorder.h"

#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "clock.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrameBytes = kChannels * sizeof(float);

}  // namespace

PipeWireRecorder::PipeWireRecorder() : RealtimeRecording(kRate) {
  pw_init(nullptr, nullptr);
  loop_ = pw_thread_loop_new("recorder", nullptr);
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (context_ == nullptr || pw_thread_loop_start(loop_) != 0)
    throw std::runtime_error("no PipeWire loop");
  pw_thread_loop_lock(loop_);
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ != nullptr) {
    stream_ =
        pw_stream_new(core_, "virelo-bench-recorder",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr));
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.process = OnProcess;
    pw_stream_add_listener(stream_, &listener_, &events_, this);
    std::array<uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = static_cast<uint32_t>(kRate);
    format.channels = kChannels;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
  }
  pw_thread_loop_unlock(loop_);
  if (core_ == nullptr) throw std::runtime_error("no PipeWire daemon");
  StartFollowing();
}

PipeWireRecorder::~PipeWireRecorder() {
  StopFollowing();
  pw_thread_loop_stop(loop_);
  if (stream_ != nullptr) pw_stream_destroy(stream_);
  if (core_ != nullptr) pw_core_disconnect(core_);
  if (context_ != nullptr) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

void PipeWireRecorder::SetActive(bool active) {
  pw_thread_loop_lock(loop_);
  pw_stream_set_active(stream_, active);
  pw_thread_loop_unlock(loop_);
}

void PipeWireRecorder::OnProcess(void* self) {
  auto* recorder = static_cast<PipeWireRecorder*>(self);
  pw_buffer* buffer = pw_stream_dequeue_buffer(recorder->stream_);
  if (buffer == nullptr) return;
  const spa_data& data = buffer->buffer->datas[0];
  const auto* frames = static_cast<const float*>(data.data);
  if (frames != nullptr && data.chunk != nullptr) {
    const uint32_t count = std::min(data.chunk->size / kFrameBytes, kMaxCycleFrames);
    frames += data.chunk->offset / sizeof(float);
    for (uint32_t i = 0; i < count; ++i)
      recorder->cycleLevels_[i] = std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1]));
    pw_time time{};
    pw_stream_get_time_n(recorder->stream_, &time, sizeof time);
    // The first frame of this buffer left the sink `delay` ticks before the report.
    const double delayMs = time.rate.denom == 0 ? 0.0
                                                : static_cast<double>(time.delay) * time.rate.num /
                                                      time.rate.denom * 1e3;
    recorder->PushCycle(std::span(recorder->cycleLevels_.data(), count),
                        static_cast<double>(time.now) / 1e6 - delayMs);
  }
  pw_stream_queue_buffer(recorder->stream_, buffer);
}
