#include "midi/output/audio/pulse_stream.h"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "midi/output/audio/retry_delay.h"

namespace midi::output {
namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
constexpr uint32_t kPeriods = 2;
// 2.7 ms at 48 kHz. At 64 frames the sound recorded from a null sink had gaps of up to a
// period in 2 of 12 runs (a key struck again and again while the instrument changed 30
// times), and so had a bare FluidSynth program on the same kind of stream: the server's
// turn-around, not ours. At 128 frames the bare program had none in 12 runs.
constexpr int kOwnPeriod = 128;
// The most the server may ask for in one request that is rendered in one piece; a larger
// request is rendered in pieces of it.
constexpr int kLargestPiece = 8192;
// A server that does not answer in time gets a stream at this rate, which it converts.
constexpr double kRateWithoutAnswer = 48000;

// While it is held, the main loop thread runs none of the stream's callbacks.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

timeval After(std::chrono::milliseconds delay) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
  return when;
}

// One line in the program's log. From the main loop thread while no stream plays on it.
void Log(const char* what, const char* why = nullptr) {
  if (why == nullptr) {
    static_cast<void>(std::fprintf(stderr, "virelo: %s\n", what));
  } else {
    static_cast<void>(std::fprintf(stderr, "virelo: %s (%s)\n", what, why));
  }
}

void Finish(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

class PulseStream final : public AudioStream {
 public:
  explicit PulseStream(const StreamRequest& request)
      : request_(request),
        loop_(pa_threaded_mainloop_new()),
        wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        periodFrames_(request.periodFrames) {}
  ~PulseStream() override;
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  // Connects and learns the rate, waiting at most kServerAnswerLimit; false when no server
  // is there.
  bool Open();

  [[nodiscard]] double SampleRate() const override { return rate_; }
  bool Start(PeriodSource& source) override;
  void Wake() noexcept override;
  [[nodiscard]] AudioOutput Describe() const override;

 private:
  // Everything below runs on the main loop thread, or with its lock held.
  bool Connect();
  void DropConnection();
  void ConnectionFailed();
  void ScheduleRetry();
  void ContextReady();
  void QueryRate();
  void TakeRate(uint32_t rate);
  bool MakeStream();
  void StreamReady();
  void Fill(std::size_t bytes);
  bool Pause();
  void Resume();
  void SignalOpener() const;

  static void OnContextState(pa_context* context, void* data);
  static void OnServerInfo(pa_context* context, const pa_server_info* info, void* data);
  static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int last, void* data);
  static void OnStreamState(pa_stream* stream, void* data);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* data);
  static void OnWake(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                     void* data);
  static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* data);
  static void OnAnswerLate(pa_mainloop_api* api, pa_time_event* event, const timeval* when,
                           void* data);

  StreamRequest request_;
  pa_threaded_mainloop* loop_;
  pa_mainloop_api* api_ = nullptr;
  int wakeFd_;
  pa_io_event* wakeEvent_ = nullptr;
  pa_time_event* retryEvent_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  PeriodSource* source_ = nullptr;
  double rate_ = 0;
  uint32_t serverRate_ = 0;
  int failedTries_ = 0;
  bool opening_ = false;
  bool answerLate_ = false;
  bool everReady_ = false;
  bool noServer_ = false;
  bool connected_ = false;  // the context is ready
  bool lost_ = false;       // since the last stream played, the server went or never answered
  bool corked_ = false;
  // Set by the main loop thread when it corks the stream through a silence; the sender
  // clears it and wakes the loop.
  std::atomic<bool> paused_{false};
  // What the server granted, for Describe.
  std::atomic<int> periodFrames_;
  std::atomic<int> periods_{0};
  std::array<float, kLargestPiece> left_{};
  std::array<float, kLargestPiece> right_{};
};

// Nothing here waits for the server: libpulse's main loop never blocks on its socket, so
// with the lock taken the loop thread is in poll, and disconnecting only closes the socket.
// A server that is stopped leaves nothing behind that the loop thread would still use.
PulseStream::~PulseStream() {
  if (loop_ == nullptr) return;
  {
    const LoopLock lock(loop_);
    source_ = nullptr;
    DropConnection();
    if (wakeEvent_ != nullptr) api_->io_free(wakeEvent_);
    if (retryEvent_ != nullptr) api_->time_free(retryEvent_);
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool PulseStream::Open() {
  if (loop_ == nullptr || wakeFd_ < 0) return false;
  api_ = pa_threaded_mainloop_get_api(loop_);
  pa_threaded_mainloop_set_name(loop_, "virelo-pulse");
  if (request_.sampleRate > 0) rate_ = request_.sampleRate;
  const LoopLock lock(loop_);
  if (pa_threaded_mainloop_start(loop_) < 0) return false;
  wakeEvent_ = api_->io_new(api_, wakeFd_, PA_IO_EVENT_INPUT, OnWake, this);
  retryEvent_ = api_->time_new(api_, nullptr, OnRetry, this);
  const timeval limit = After(kServerAnswerLimit);
  pa_time_event* answerLimit = api_->time_new(api_, &limit, OnAnswerLate, this);
  opening_ = true;
  if (!Connect()) noServer_ = true;
  while (!(everReady_ && rate_ > 0) && !noServer_ && !answerLate_) pa_threaded_mainloop_wait(loop_);
  opening_ = false;
  api_->time_free(answerLimit);
  if (rate_ <= 0) rate_ = kRateWithoutAnswer;
  if (noServer_) return false;
  if (!everReady_) {
    Log("the PulseAudio server does not answer; the piano joins it once it does");
    lost_ = true;
  }
  return true;
}

bool PulseStream::Start(PeriodSource& source) {
  const LoopLock lock(loop_);
  source_ = &source;
  if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) return true;
  return MakeStream();
}

void PulseStream::Wake() noexcept {
  if (!paused_.load(std::memory_order_acquire) || !paused_.exchange(false)) return;
  const uint64_t one = 1;
  static_cast<void>(write(wakeFd_, &one, sizeof one));
}

AudioOutput PulseStream::Describe() const {
  return {"pulseaudio", periodFrames_.load(), periods_.load(), rate_};
}

bool PulseStream::Connect() {
  context_ = pa_context_new(api_, request_.clientName.c_str());
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(context_, OnContextState, this);
  // Never start a server: where none runs, the next kind of stream is tried.
  return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

void PulseStream::DropConnection() {
  connected_ = false;
  corked_ = false;
  if (stream_ != nullptr) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

// The server has gone, or never answered: where it never did while opening, no server is
// there; otherwise the stream tries again after a while.
void PulseStream::ConnectionFailed() {
  const char* why = context_ != nullptr ? pa_strerror(pa_context_errno(context_)) : nullptr;
  const bool wasConnected = connected_;
  DropConnection();
  if (opening_ && !everReady_) {
    noServer_ = true;
    SignalOpener();
    return;
  }
  if (wasConnected) {
    Log("the PulseAudio server has gone; the piano joins it again when it is back", why);
    lost_ = true;
  }
  ScheduleRetry();
}

void PulseStream::ScheduleRetry() {
  const timeval when = After(RetryDelay(failedTries_));
  failedTries_ = std::min(failedTries_ + 1, 100);
  api_->time_restart(retryEvent_, &when);
}

void PulseStream::ContextReady() {
  failedTries_ = 0;
  everReady_ = true;
  connected_ = true;
  if (rate_ <= 0) {
    QueryRate();
  } else if (source_ != nullptr && !MakeStream()) {
    ConnectionFailed();
  }
  SignalOpener();
}

// The sink's rate, which the synthesizer is made at, so that the server converts nothing.
void PulseStream::QueryRate() { Finish(pa_context_get_server_info(context_, OnServerInfo, this)); }

void PulseStream::TakeRate(uint32_t rate) {
  if (rate_ <= 0) rate_ = rate > 0 ? rate : kRateWithoutAnswer;
  SignalOpener();
}

bool PulseStream::MakeStream() {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate_), kChannels};
  stream_ = pa_stream_new(context_, "Piano", &format, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(stream_, OnStreamState, this);
  pa_stream_set_write_callback(stream_, OnWrite, this);
  // Two periods in all, the sink's latency included (ADJUST_LATENCY), asked for a period at
  // a time, as a double buffer is. One period in all, with the request size left to the
  // server, sounded a click 1.7 ms sooner on a null sink at 64 frames, but the server then
  // asks for a few frames at a time: it cost twice the CPU, the program's and the server's.
  const auto period = static_cast<uint32_t>(request_.periodFrames * kFrameBytes);
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<uint32_t>(-1);
  buffer.tlength = kPeriods * period;
  buffer.prebuf = static_cast<uint32_t>(-1);
  buffer.minreq = period;
  buffer.fragsize = static_cast<uint32_t>(-1);
  paused_.store(false);
  corked_ = false;
  return pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                    nullptr) >= 0;
}

void PulseStream::StreamReady() {
  if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
      granted != nullptr && granted->minreq > 0) {
    periodFrames_.store(static_cast<int>(granted->minreq / kFrameBytes));
    periods_.store(static_cast<int>(std::max(1U, granted->tlength / granted->minreq)));
  }
  if (lost_) {
    Log("joined the PulseAudio server again; the piano sounds");
    lost_ = false;
  }
}

// Renders what the server asked for into its own buffer, until the source answers idle.
void PulseStream::Fill(std::size_t bytes) {
  while (bytes >= kFrameBytes && source_ != nullptr) {
    void* data = nullptr;
    std::size_t size = std::min(bytes, kLargestPiece * kFrameBytes);
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    const auto frames = static_cast<int>(size / kFrameBytes);
    const bool idle = source_->Render(frames, left_.data(), right_.data());
    auto* out = static_cast<float*>(data);
    for (int frame = 0; frame < frames; ++frame) {
      *out++ = left_[frame];
      *out++ = right_[frame];
    }
    const auto written = static_cast<std::size_t>(frames) * kFrameBytes;
    pa_stream_write(stream_, data, written, nullptr, 0, PA_SEEK_RELATIVE);
    bytes -= written;
    if (idle && Pause()) return;
  }
}

// Corks the stream through a silence, unless a message came since the source answered idle:
// the server then asks for nothing until Wake.
bool PulseStream::Pause() {
  paused_.store(true);
  if (source_->MessageSinceIdle()) {
    paused_.store(false);
    return false;
  }
  Finish(pa_stream_cork(stream_, 1, nullptr, nullptr));
  corked_ = true;
  return true;
}

void PulseStream::Resume() {
  if (stream_ == nullptr || !corked_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  corked_ = false;
  Finish(pa_stream_cork(stream_, 0, nullptr, nullptr));
  const std::size_t asked = pa_stream_writable_size(stream_);
  if (asked != static_cast<std::size_t>(-1)) Fill(asked);
}

void PulseStream::SignalOpener() const {
  if (opening_) pa_threaded_mainloop_signal(loop_, 0);
}

void PulseStream::OnContextState(pa_context* context, void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      self.ContextReady();
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      self.ConnectionFailed();
      break;
    default:
      break;
  }
}

void PulseStream::OnServerInfo(pa_context* context, const pa_server_info* info, void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  if (info == nullptr) return self.TakeRate(0);
  self.serverRate_ = info->sample_spec.rate;
  if (info->default_sink_name == nullptr || *info->default_sink_name == '\0')
    return self.TakeRate(self.serverRate_);
  Finish(pa_context_get_sink_info_by_name(context, info->default_sink_name, OnSinkInfo, data));
}

void PulseStream::OnSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int last,
                             void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  if (info != nullptr) {
    self.TakeRate(info->sample_spec.rate);
  } else if (last != 0) {
    self.TakeRate(self.serverRate_);
  }
}

void PulseStream::OnStreamState(pa_stream* stream, void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      self.StreamReady();
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      self.ConnectionFailed();
      break;
    default:
      break;
  }
}

void PulseStream::OnWrite(pa_stream* /*stream*/, std::size_t bytes, void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  // A request while corked stays asked for, and is rendered when the stream goes on.
  if (!self.corked_) self.Fill(bytes);
}

void PulseStream::OnWake(pa_mainloop_api* /*api*/, pa_io_event* /*event*/, int fd,
                         pa_io_event_flags_t /*flags*/, void* data) {
  uint64_t count = 0;
  static_cast<void>(read(fd, &count, sizeof count));
  static_cast<PulseStream*>(data)->Resume();
}

void PulseStream::OnRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* /*when*/,
                          void* data) {
  api->time_restart(event, nullptr);
  auto& self = *static_cast<PulseStream*>(data);
  if (!self.Connect()) self.ConnectionFailed();
}

void PulseStream::OnAnswerLate(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                               const timeval* /*when*/, void* data) {
  auto& self = *static_cast<PulseStream*>(data);
  self.answerLate_ = true;
  self.SignalOpener();
}

}  // namespace

std::unique_ptr<AudioStream> OpenPulseStream(const StreamRequest& request) {
  auto stream = std::make_unique<PulseStream>(WithPeriod(request, kOwnPeriod));
  if (!stream->Open()) return nullptr;
  return stream;
}

}  // namespace midi::output
