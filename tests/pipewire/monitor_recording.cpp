#include "monitor_recording.h"

#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
// A stream that is neither linked nor failed by then is made again.
constexpr auto kStreamTry = std::chrono::seconds(1);
constexpr auto kPollTimeout = std::chrono::milliseconds(20);
// Fragments of 10 ms, so a read never waits long for the server.
constexpr uint32_t kFragmentBytes = 480 * sizeof(float);

}  // namespace

MonitorRecording::~MonitorRecording() {
  if (stream_ != nullptr) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_ != nullptr) pa_mainloop_free(loop_);
}

bool MonitorRecording::Start(const std::string& server, const std::string& source) {
  loop_ = pa_mainloop_new();
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "virelo-test-recorder");
  if (context_ == nullptr ||
      pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOFLAGS, nullptr) < 0)
    return Fail("cannot connect to " + server);
  if (!WaitUntilReady([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                      [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }))
    return Fail("the connection to " + server + " did not become ready");

  if (!WaitForSource(source)) return Fail(source + " did not appear");

  // A stream made while the session manager is still starting may fail, or wait for ever
  // without a link: made again, it is linked once the manager runs.
  const auto deadline = Clock::now() + kConnectTimeout;
  while (!ConnectStream(source)) {
    if (Clock::now() >= deadline) return Fail("the recording of " + source + " did not start");
    std::this_thread::sleep_for(kPollTimeout);
  }
  // Sound comes once the session manager has linked the stream, and so runs: a stream made
  // after that, such as a synth's, is linked too.
  if (!RecordUntil([](std::span<const float> samples) { return !samples.empty(); },
                   std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout)))
    return Fail("nothing came from " + source);
  return true;
}

bool MonitorRecording::ConnectStream(const std::string& source) {
  if (stream_ != nullptr) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(kSampleRate), 1};
  stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = kFragmentBytes;
  if (stream_ == nullptr ||
      pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
    return false;
  return WaitUntilReady([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                        [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); },
                        kStreamTry);
}

// The session manager sets the graph up after the server has started: asks until the server
// knows the source.
bool MonitorRecording::WaitForSource(const std::string& source) {
  const auto deadline = Clock::now() + kConnectTimeout;
  while (Clock::now() < deadline) {
    struct Query {
      bool answered = false;
      bool found = false;
    } query;
    pa_operation* operation = pa_context_get_source_info_by_name(
        context_, source.c_str(),
        [](pa_context* /*context*/, const pa_source_info* info, int last, void* data) {
          auto& query = *static_cast<Query*>(data);
          query.found = query.found || info != nullptr;
          query.answered = query.answered || last != 0;
        },
        &query);
    if (operation == nullptr) return false;
    const bool answered = WaitUntilReady([&] { return query.answered; }, [] { return false; });
    pa_operation_unref(operation);
    if (!answered) return false;
    if (query.found) return true;
    std::this_thread::sleep_for(kPollTimeout);
  }
  return false;
}

bool MonitorRecording::WaitUntilReady(const std::function<bool()>& ready,
                                      const std::function<bool()>& failed,
                                      std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready()) {
    if (failed() || !Iterate(deadline)) return false;
  }
  return true;
}

bool MonitorRecording::RecordUntil(const std::function<bool(std::span<const float>)>& enough,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    TakeWhatArrived();
    if (enough(samples_)) return true;
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || !Iterate(deadline)) return false;
  }
}

// Runs one round of the main loop, waiting at most a poll's time for an event; false once
// the deadline has passed.
bool MonitorRecording::Iterate(Clock::time_point deadline) {
  if (Clock::now() >= deadline) return false;
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(kPollTimeout);
  if (pa_mainloop_prepare(loop_, static_cast<int>(wait.count())) < 0 ||
      pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
    return Fail("the PulseAudio main loop stopped");
  return true;
}

void MonitorRecording::TakeWhatArrived() {
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
    const std::size_t count = bytes / sizeof(float);
    if (data == nullptr) {
      samples_.insert(samples_.end(), count, 0.0f);  // a hole: the source gave nothing
    } else {
      const auto* first = static_cast<const float*>(data);
      samples_.insert(samples_.end(), first, first + count);
    }
    pa_stream_drop(stream_);
  }
}

bool MonitorRecording::Fail(const std::string& what) {
  failure_ = "recorder: " + what;
  if (context_ != nullptr)
    failure_ += std::string(" (") + pa_strerror(pa_context_errno(context_)) + ")";
  return false;
}

}  // namespace testing_support
