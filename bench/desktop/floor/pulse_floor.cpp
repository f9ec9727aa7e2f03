/*
 * Plays the floor's sound on a PulseAudio stream fed from the threaded main loop. Connect has to
 * succeed first, because it learns the server's rate, which the synth and later the stream's
 * format both use. Start then creates the stream, and from there OnWrite renders whatever the
 * server asks for. The window's thread takes the loop's lock around its calls, while the callbacks
 * run on the loop's thread with that lock already held. Pausing corks the stream, which stops the
 * requests and so the rendering.
 */
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>

#include "floor_stream.h"

namespace {

constexpr int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(float);
constexpr int kPeriods = 2;

void Signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

class PulseFloor : public FloorStream {
 public:
  explicit PulseFloor(int periodFrames)
      : periodFrames_(periodFrames), loop_(pa_threaded_mainloop_new()) {}
  ~PulseFloor() override {
    // The loop's thread ends first, so no callback can run while the stream and context are
    // released, and no lock is needed. The null checks cover a floor whose Connect or Start was
    // not reached.
    pa_threaded_mainloop_stop(loop_);
    if (stream_ != nullptr) pa_stream_unref(stream_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }
  PulseFloor(const PulseFloor&) = delete;
  PulseFloor& operator=(const PulseFloor&) = delete;

  // Connects and asks the server its rate, the one its sinks run at.
  bool Connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Floor");
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); },
        loop_);
    // The lock is held from before the thread starts. Waiting releases it and takes it back on
    // waking, so a state change cannot slip in between a check and the wait that follows.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_context_state_t state;
    // Ends on READY or on a failed or terminated state; each change of state signals the loop,
    // which wakes this wait.
    while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(state))
      pa_threaded_mainloop_wait(loop_);
    if (state == PA_CONTEXT_READY) {
      pa_operation* asked = pa_context_get_server_info(context_, OnServerInfo, this);
      while (pa_operation_get_state(asked) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
      pa_operation_unref(asked);
    }
    pa_threaded_mainloop_unlock(loop_);
    // rate_ stays 0 when the server gave no information, and that counts as a failed connection.
    return state == PA_CONTEXT_READY && rate_ > 0;
  }

  [[nodiscard]] double Rate() const override { return rate_; }

  bool Start(FloorSound& sound) override {
    sound_ = &sound;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate_, kChannels};
    pa_threaded_mainloop_lock(loop_);
    stream_ = pa_stream_new(context_, "Floor", &format, nullptr);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* loop) { Signal(static_cast<pa_threaded_mainloop*>(loop)); },
        loop_);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    // For 64 frames of 8 bytes the period is 512 bytes, so tlength is 1024 and the server asks for
    // at least 512 at a time. The fields set to -1 are left for the server to choose.
    const auto period = static_cast<uint32_t>(periodFrames_ * kFrameBytes);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = kPeriods * period;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = period;
    attr.fragsize = static_cast<uint32_t>(-1);
    // With PA_STREAM_ADJUST_LATENCY, tlength is a target for the whole latency, the sink's own
    // buffer included, and not for this stream's buffer alone.
    pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    pa_stream_state_t state;
    while ((state = pa_stream_get_state(stream_)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
      pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_unlock(loop_);
    return state == PA_STREAM_READY;
  }

  void Pause() override { Cork(true); }
  void Resume() override { Cork(false); }

 private:
  static void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* self) {
    auto* floor = static_cast<PulseFloor*>(self);
    if (info != nullptr) floor->rate_ = info->sample_spec.rate;
    // Signals even without an answer, or Connect would go on waiting.
    Signal(floor->loop_);
  }

  static void OnWrite(pa_stream* stream, size_t bytes, void* self) {
    auto* floor = static_cast<PulseFloor*>(self);
    while (bytes >= kFrameBytes) {
      void* data = nullptr;
      // The cap keeps a block within left_ and right_. The library may then grant fewer bytes than
      // asked, so the frame count comes from the returned size and the loop goes on with the rest.
      size_t size = std::min(bytes, FloorSound::kMaxFrames * kFrameBytes);
      if (pa_stream_begin_write(stream, &data, &size) != 0 || data == nullptr) return;
      const int frames = static_cast<int>(size / kFrameBytes);
      floor->sound_->Render(frames, floor->left_.data(), floor->right_.data());
      auto* out = static_cast<float*>(data);
      for (int i = 0; i < frames; ++i) {
        out[2 * i] = floor->left_[static_cast<size_t>(i)];
        out[2 * i + 1] = floor->right_[static_cast<size_t>(i)];
      }
      // The memory came from pa_stream_begin_write and belongs to the library, hence no free
      // callback.
      pa_stream_write(stream, data, static_cast<size_t>(frames) * kFrameBytes, nullptr, 0,
                      PA_SEEK_RELATIVE);
      bytes -= static_cast<size_t>(frames) * kFrameBytes;
    }
  }

  void Cork(bool corked) {
    pa_threaded_mainloop_lock(loop_);
    pa_operation* done = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr);
    // Dropping the reference does not cancel the request; the window's thread goes on without
    // waiting for the server's reply.
    if (done != nullptr) pa_operation_unref(done);
    pa_threaded_mainloop_unlock(loop_);
  }

  int periodFrames_;
  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  uint32_t rate_ = 0;
  FloorSound* sound_ = nullptr;
  std::array<float, FloorSound::kMaxFrames> left_{};
  std::array<float, FloorSound::kMaxFrames> right_{};
};

}  // namespace

std::unique_ptr<FloorStream> OpenPulseFloor(int periodFrames) {
  auto floor = std::make_unique<PulseFloor>(periodFrames);
  // On failure the unique_ptr's destructor stops the loop and releases the context.
  if (!floor->Connect()) return nullptr;
  return floor;
}
