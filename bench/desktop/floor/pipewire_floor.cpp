/*
 * Plays the floor's sound through a PipeWireStereoStream whose process callback renders two
 * separate channels and interleaves them into the stream's buffer. The rate is a constant, so
 * making the object contacts no daemon; the connection is made in Start, and a failure shows
 * there. Pause and Resume switch the stream's activity, which stops and restarts the callback.
 */
#include <algorithm>
#include <array>
#include <string>

#include "../pipewire/stereo_stream.h"
#include "floor_stream.h"

namespace {

// The private desktop's graph runs at PipeWire's default clock rate.
constexpr uint32_t kGraphRate = 48000;
constexpr uint32_t kFrameBytes = PipeWireStereoStream::kFrameBytes;

class PipeWireFloor : public FloorStream {
 public:
  explicit PipeWireFloor(int periodFrames) : periodFrames_(periodFrames) {}

  [[nodiscard]] double Rate() const override { return kGraphRate; }

  bool Start(FloorSound& sound) override {
    sound_ = &sound;
    // A period of 64 gives "64/48000", a request for about 1.33 ms.
    const std::string latency = std::to_string(periodFrames_) + "/" + std::to_string(kGraphRate);
    // Real-time priority for the process thread as desktop clients ask for it.
    return stream_.Open(
        {.configName = "client-rt.conf",
         .name = "Floor",
         .properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                         "Playback", PW_KEY_MEDIA_ROLE, "Music",
                                         PW_KEY_NODE_LATENCY, latency.c_str(), nullptr),
         .direction = PW_DIRECTION_OUTPUT,
         .rate = kGraphRate,
         .process = OnProcess,
         .data = this});
  }

  void Pause() override { stream_.SetActive(false); }
  void Resume() override { stream_.SetActive(true); }

 private:
  static void OnProcess(void* self) {
    auto* floor = static_cast<PipeWireFloor*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(floor->stream_.Stream());
    // With no buffer free nothing is rendered, so the synth does not advance for this cycle.
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    auto* out = static_cast<float*>(data.data);
    if (out != nullptr) {
      // The count must fit both the mapped buffer and the two channel arrays. A nonzero request
      // lowers it further: 65536 bytes hold 8192 frames, and a request for 64 makes it 64.
      uint64_t frames = std::min<uint64_t>(data.maxsize / kFrameBytes, FloorSound::kMaxFrames);
      if (buffer->requested != 0) frames = std::min(frames, buffer->requested);
      const auto count = static_cast<int>(frames);
      floor->sound_->Render(count, floor->left_.data(), floor->right_.data());
      for (int i = 0; i < count; ++i) {
        out[2 * i] = floor->left_[static_cast<size_t>(i)];
        out[2 * i + 1] = floor->right_[static_cast<size_t>(i)];
      }
      // The chunk tells the consumer which bytes are valid: 64 frames make a size of 512.
      data.chunk->offset = 0;
      data.chunk->stride = kFrameBytes;
      data.chunk->size = static_cast<uint32_t>(frames) * kFrameBytes;
    }
    // A dequeued buffer goes back even when it had no memory to fill, or the stream would run out
    // of buffers.
    pw_stream_queue_buffer(floor->stream_.Stream(), buffer);
  }

  int periodFrames_;
  PipeWireStereoStream stream_;
  FloorSound* sound_ = nullptr;
  std::array<float, FloorSound::kMaxFrames> left_{};
  std::array<float, FloorSound::kMaxFrames> right_{};
};

}  // namespace

std::unique_ptr<FloorStream> OpenPipeWireFloor(int periodFrames) {
  return std::make_unique<PipeWireFloor>(periodFrames);
}
