#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>

// One stereo 32-bit float stream on PipeWire, with a thread loop and a connection of its
// own: what the floor plays through and what the probe records with. The process callback
// runs on PipeWire's real-time thread (PW_STREAM_FLAG_RT_PROCESS).
class PipeWireStereoStream {
 public:
  static constexpr uint32_t kFrameBytes = 2 * sizeof(float);

  PipeWireStereoStream() = default;
  ~PipeWireStereoStream();
  PipeWireStereoStream(const PipeWireStereoStream&) = delete;
  PipeWireStereoStream& operator=(const PipeWireStereoStream&) = delete;

  struct Request {
    const char* configName = nullptr;  // the client configuration; null: the default one
    const char* name = "";
    pw_properties* properties = nullptr;  // taken over
    pw_direction direction = PW_DIRECTION_OUTPUT;
    uint32_t rate = 48000;
    void (*process)(void* data) = nullptr;
    void* data = nullptr;
  };
  // false when no PipeWire daemon answers.
  bool Open(const Request& request);
  [[nodiscard]] pw_stream* Stream() const { return stream_; }
  // From any thread but PipeWire's own: an inactive stream gets no process callback.
  void SetActive(bool active);

 private:
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  pw_stream_events events_{};
  spa_hook listener_{};
};
