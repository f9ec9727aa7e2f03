/*
 * Builds a PipeWire stream in layers, thread loop, context, core, then stream, and takes them down
 * again. Once the loop's thread runs, the setup and SetActive work under the loop's lock, because
 * that thread uses the same objects.
 */
#include "stereo_stream.h"

#include <spa/param/audio/format-utils.h>

#include <array>

PipeWireStereoStream::~PipeWireStereoStream() {
  // Stopping the thread first lets the rest go without the lock. The loop is destroyed last
  // because the others run on it, and the null checks allow for an Open that ended early.
  if (loop_ != nullptr) pw_thread_loop_stop(loop_);
  if (stream_ != nullptr) pw_stream_destroy(stream_);
  if (core_ != nullptr) pw_core_disconnect(core_);
  if (context_ != nullptr) pw_context_destroy(context_);
  if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
}

bool PipeWireStereoStream::Open(const Request& request) {
  pw_init(nullptr, nullptr);
  loop_ = pw_thread_loop_new(request.name, nullptr);
  pw_properties* config = request.configName
                              ? pw_properties_new(PW_KEY_CONFIG_NAME, request.configName, nullptr)
                              : nullptr;
  // The context takes over config.
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), config, 0);
  if (context_ == nullptr || pw_thread_loop_start(loop_) != 0) return false;
  pw_thread_loop_lock(loop_);
  core_ = pw_context_connect(context_, nullptr, 0);
  int connected = -1;
  if (core_ != nullptr) {
    stream_ = pw_stream_new(core_, request.name, request.properties);
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.process = request.process;
    // The listener keeps pointers to listener_ and events_, so both are members that outlive this
    // call.
    pw_stream_add_listener(stream_, &listener_, &events_, request.data);
    std::array<uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = request.rate;
    format.channels = 2;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    // PW_STREAM_FLAG_MAP_BUFFERS maps the buffers' memory, so the process callback can use the
    // data pointer directly.
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    connected = pw_stream_connect(stream_, request.direction, PW_ID_ANY, flags, params, 1);
  } else {
    // No stream was made to take the properties over, so they are freed here.
    pw_properties_free(request.properties);
  }
  pw_thread_loop_unlock(loop_);
  return connected == 0;
}

void PipeWireStereoStream::SetActive(bool active) {
  pw_thread_loop_lock(loop_);
  pw_stream_set_active(stream_, active);
  pw_thread_loop_unlock(loop_);
}
