#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <array>
#include <string>

#include "floor_stream.h"

namespace {

// The private desktop's graph runs at PipeWire's default clock rate.
constexpr uint32_t kGraphRate = 48000;
constexpr int kChannels = 2;
constexpr uint32_t kFrameBytes = kChannels * sizeof(float);

class PipeWireFloor : public FloorStream {
 public:
  explicit PipeWireFloor(int periodFrames)
      : periodFrames_(periodFrames), loop_(pw_thread_loop_new("floor", nullptr)) {}
  ~PipeWireFloor() override {
    pw_thread_loop_stop(loop_);
    if (stream_ != nullptr) pw_stream_destroy(stream_);
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
  }
  PipeWireFloor(const PipeWireFloor&) = delete;
  PipeWireFloor& operator=(const PipeWireFloor&) = delete;

  bool Connect() {
    // Real-time priority for the process thread as desktop clients ask for it.
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) != 0) return false;
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    pw_thread_loop_unlock(loop_);
    return core_ != nullptr;
  }

  [[nodiscard]] double Rate() const override { return kGraphRate; }

  bool Start(FloorSound& sound) override {
    sound_ = &sound;
    const std::string latency = std::to_string(periodFrames_) + "/" + std::to_string(kGraphRate);
    pw_thread_loop_lock(loop_);
    stream_ = pw_stream_new(core_, "Floor",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                              "Playback", PW_KEY_MEDIA_ROLE, "Music",
                                              PW_KEY_NODE_LATENCY, latency.c_str(), nullptr));
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.process = OnProcess;
    pw_stream_add_listener(stream_, &listener_, &events_, this);
    std::array<uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = kGraphRate;
    format.channels = kChannels;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    const int connected =
        pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
    pw_thread_loop_unlock(loop_);
    return connected == 0;
  }

  void Pause() override { SetActive(false); }
  void Resume() override { SetActive(true); }

 private:
  static void OnProcess(void* self) {
    auto* floor = static_cast<PipeWireFloor*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(floor->stream_);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    auto* out = static_cast<float*>(data.data);
    if (out != nullptr) {
      uint64_t frames = std::min<uint64_t>(data.maxsize / kFrameBytes, FloorSound::kMaxFrames);
      if (buffer->requested != 0) frames = std::min(frames, buffer->requested);
      const auto count = static_cast<int>(frames);
      floor->sound_->Render(count, floor->left_.data(), floor->right_.data());
      for (int i = 0; i < count; ++i) {
        out[2 * i] = floor->left_[static_cast<size_t>(i)];
        out[2 * i + 1] = floor->right_[static_cast<size_t>(i)];
      }
      data.chunk->offset = 0;
      data.chunk->stride = kFrameBytes;
      data.chunk->size = static_cast<uint32_t>(frames) * kFrameBytes;
    }
    pw_stream_queue_buffer(floor->stream_, buffer);
  }

  void SetActive(bool active) {
    pw_thread_loop_lock(loop_);
    pw_stream_set_active(stream_, active);
    pw_thread_loop_unlock(loop_);
  }

  int periodFrames_;
  pw_thread_loop* loop_;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  pw_stream_events events_{};
  spa_hook listener_{};
  FloorSound* sound_ = nullptr;
  std::array<float, FloorSound::kMaxFrames> left_{};
  std::array<float, FloorSound::kMaxFrames> right_{};
};

}  // namespace

std::unique_ptr<FloorStream> OpenPipeWireFloor(int periodFrames) {
  pw_init(nullptr, nullptr);
  auto floor = std::make_unique<PipeWireFloor>(periodFrames);
  if (!floor->Connect()) return nullptr;
  return floor;
}
