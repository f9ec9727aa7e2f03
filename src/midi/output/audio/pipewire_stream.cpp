#include "midi/output/audio/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "midi/output/audio/pipewire_connection.h"
#include "midi/output/audio/retry_delay.h"

namespace midi::output {
namespace {

// The longest period a graph runs (PipeWire's clock.max-quantum), so the buffers made at
// open hold every period the stream is asked for.
constexpr int kMaxFrames = 8192;
constexpr int kChannels = 2;
constexpr uint32_t kStride = kChannels * sizeof(float);
// PipeWire's own default, for a daemon that has not said its rate yet.
constexpr int kDefaultRate = 48000;
// The node's latency where none is asked for, 2.7 ms at 48 kHz; the graph follows the
// shortest of its nodes. At 64 frames the sound recorded from a null sink missed a cycle
// now and then (in 4 of 12 runs of a key struck again and again while the instrument changed
// 30 times), and so did a bare FluidSynth program's stream (2 of 12); at 128, neither in 12.
constexpr int kOwnPeriod = 128;

void Log(const std::string& line) { static_cast<void>(std::fprintf(stderr, "%s\n", line.c_str())); }

int64_t Nanoseconds(std::chrono::milliseconds delay) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
}

// Everything on the stream's thread loop: the connection, the pw_stream, and the source the
// real-time thread renders from. It outlives the AudioStream when a close has to leave it to
// a thread stuck in the daemon.
class Player final : PipeWireConnection::Listener {
 public:
  explicit Player(StreamRequest request);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Connects and waits, bounded, for the daemon's answer. false: no daemon took the
  // connection.
  bool Open();
  [[nodiscard]] double Rate() const { return rate_; }
  void Start(PeriodSource& source) noexcept;
  void Wake() noexcept;
  [[nodiscard]] AudioOutput Describe() const;
  // From the closing thread: once this returns, nothing calls the source any more.
  void LeaveSource() noexcept;

 private:
  void Answered(const GraphSettings& settings) override;
  void Lost() override;
  bool Connect();
  void Drop(const std::string& why);
  void Retry();
  void CreateStream();
  void LogFloor(int period);
  void DestroyStream();
  void StateChanged(pw_stream_state state, const char* error);
  void Process() noexcept;
  void Fill(float* out, int frames) noexcept;
  PeriodSource* EnterSource() noexcept;
  void Idle();
  void Resume();
  // An event or timer of the loop, calling `method`.
  template <void (Player::*method)()>
  static void OnLoop(void* data, uint64_t /*count*/) {
    (static_cast<Player*>(data)->*method)();
  }

  const StreamRequest request_;
  pw_thread_loop* threadLoop_;
  pw_loop* loop_;
  pw_context* context_ = nullptr;
  spa_source* wakeEvent_ = nullptr;
  spa_source* idleEvent_ = nullptr;
  spa_source* retryTimer_ = nullptr;
  std::unique_ptr<PipeWireConnection> connection_;
  pw_stream* stream_ = nullptr;
  spa_hook streamHook_{};
  bool running_ = false;
  bool answered_ = false;
  bool retrying_ = false;
  bool lossLogged_ = false;
  bool floorLogged_ = false;
  int failedTries_ = 0;
  GraphSettings settings_;
  double rate_ = 0;  // decided once, at open

  // Shared with the real-time thread and the sending thread.
  std::vector<float> left_;
  std::vector<float> right_;
  std::atomic<pw_stream*> liveStream_{nullptr};
  std::atomic<PeriodSource*> source_{nullptr};
  std::atomic<int> sourceUsers_{0};
  std::atomic<bool> closing_{false};
  std::atomic<bool> paused_{true};         // inactive until a period is wanted
  std::atomic<bool> idleAnswered_{false};  // the source said idle; the loop decides
  std::atomic<bool> connected_{false};
  std::atomic<int> period_{0};
};

pw_context* NewContext(pw_loop* loop) {
  // client-rt.conf is how desktop clients get a real-time data thread (module-rt, with
  // rtkit where it runs); PipeWire 1.x reads client.conf for it. Without it the stream
  // plays all the same.
  pw_context* context =
      pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  return context != nullptr ? context : pw_context_new(loop, nullptr, 0);
}

Player::Player(StreamRequest request)
    : request_(std::move(request)),
      threadLoop_(pw_thread_loop_new("virelo-pipewire", nullptr)),
      loop_(threadLoop_ == nullptr ? nullptr : pw_thread_loop_get_loop(threadLoop_)),
      left_(kMaxFrames),
      right_(kMaxFrames) {
  if (loop_ == nullptr) return;
  context_ = NewContext(loop_);
  wakeEvent_ = pw_loop_add_event(loop_, OnLoop<&Player::Resume>, this);
  idleEvent_ = pw_loop_add_event(loop_, OnLoop<&Player::Idle>, this);
  retryTimer_ = pw_loop_add_timer(loop_, OnLoop<&Player::Retry>, this);
}

Player::~Player() {
  if (running_) {
    pw_thread_loop_lock(threadLoop_);
    DestroyStream();
    connection_.reset();
    pw_thread_loop_unlock(threadLoop_);
    pw_thread_loop_stop(threadLoop_);
  }
  for (spa_source* source : {wakeEvent_, idleEvent_, retryTimer_}) {
    if (source != nullptr) pw_loop_destroy_source(loop_, source);
  }
  if (context_ != nullptr) pw_context_destroy(context_);
  if (threadLoop_ != nullptr) pw_thread_loop_destroy(threadLoop_);
}

bool Player::Open() {
  if (context_ == nullptr || wakeEvent_ == nullptr || idleEvent_ == nullptr ||
      retryTimer_ == nullptr || pw_thread_loop_start(threadLoop_) < 0)
    return false;
  running_ = true;
  pw_thread_loop_lock(threadLoop_);
  const bool connected = Connect();
  if (connected) {
    timespec deadline{};
    pw_thread_loop_get_time(threadLoop_, &deadline, Nanoseconds(kServerAnswerLimit));
    while (!answered_ && pw_thread_loop_timed_wait_full(threadLoop_, &deadline) == 0) {
    }
    const int serverRate = settings_.Rate() > 0 ? settings_.Rate() : kDefaultRate;
    rate_ = request_.sampleRate > 0 ? request_.sampleRate : serverRate;
    if (answered_) {
      CreateStream();
    } else {
      Log("PipeWire has not answered within 1 s; the built-in synthesizer plays once it does.");
      lossLogged_ = true;
    }
  }
  pw_thread_loop_unlock(threadLoop_);
  return connected;
}

void Player::Start(PeriodSource& source) noexcept {
  source_.store(&source);
  Wake();
}

void Player::Wake() noexcept {
  if (paused_.load()) pw_loop_signal_event(loop_, wakeEvent_);
}

AudioOutput Player::Describe() const {
  if (!connected_.load()) return {"", 0, 0, rate_};
  // PipeWire's graph decides how many periods lie between the stream and the sink.
  return {"pipewire", period_.load(), 0, rate_};
}

void Player::LeaveSource() noexcept {
  closing_.store(true);
  // Render and MessageSinceIdle never wait, so this is brief.
  while (sourceUsers_.load() > 0) std::this_thread::yield();
}

PeriodSource* Player::EnterSource() noexcept {
  sourceUsers_.fetch_add(1);
  PeriodSource* source = source_.load();
  if (closing_.load() || source == nullptr) {
    sourceUsers_.fetch_sub(1);
    return nullptr;
  }
  return source;
}

bool Player::Connect() {
  connection_ = PipeWireConnection::Open(context_, *this);
  return connection_ != nullptr;
}

void Player::Answered(const GraphSettings& settings) {
  answered_ = true;
  settings_ = settings;
  if (rate_ > 0) {
    CreateStream();
    if (lossLogged_) Log("PipeWire is back; the built-in synthesizer plays again.");
    lossLogged_ = false;
  }
  pw_thread_loop_signal(threadLoop_, false);
}

void Player::Lost() { Drop("PipeWire has gone"); }

// The connection is of no more use: it is left now and a new one tried after a delay, since
// this may be called from inside the connection's own events.
void Player::Drop(const std::string& why) {
  connected_.store(false);
  if (retrying_) return;
  if (!lossLogged_) Log(why + "; the built-in synthesizer plays again when it is back.");
  lossLogged_ = true;
  retrying_ = true;
  const auto delay = Nanoseconds(RetryDelay(failedTries_));
  timespec value{delay / 1'000'000'000, delay % 1'000'000'000};
  pw_loop_update_timer(loop_, retryTimer_, &value, nullptr, false);
}

void Player::Retry() {
  retrying_ = false;
  DestroyStream();
  connection_.reset();
  answered_ = false;
  ++failedTries_;
  if (!Connect()) Drop("PipeWire has gone");
}

void Player::CreateStream() {
  const int period = settings_.QuantumFor(request_.periodFrames);
  LogFloor(period);
  period_.store(period);
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, request_.clientName.c_str(),
                        PW_KEY_NODE_NAME, request_.clientName.c_str(), nullptr);
  pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%d/%d", request_.periodFrames,
                     static_cast<int>(rate_));
  stream_ = pw_stream_new(connection_->Core(), request_.clientName.c_str(), props);
  if (stream_ == nullptr) return Drop("PipeWire refused the synthesizer's stream");
  static const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state /*old*/, pw_stream_state state,
                              const char* error) {
      static_cast<Player*>(data)->StateChanged(state, error);
    };
    events.process = [](void* data) { static_cast<Player*>(data)->Process(); };
    return events;
  }();
  pw_stream_add_listener(stream_, &streamHook_, &kEvents, this);

  uint8_t room[1024];
  spa_pod_builder builder{};
  spa_pod_builder_init(&builder, room, sizeof(room));
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_F32;
  format.rate = static_cast<uint32_t>(rate_);
  format.channels = kChannels;
  format.position[0] = SPA_AUDIO_CHANNEL_FL;
  format.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  const bool active = source_.load() != nullptr && !paused_.load();
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS |
      (active ? 0 : PW_STREAM_FLAG_INACTIVE));
  liveStream_.store(stream_);
  if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
    Drop("PipeWire refused the synthesizer's stream");
}

void Player::LogFloor(int period) {
  if (period == request_.periodFrames || floorLogged_) return;
  floorLogged_ = true;
  Log("PipeWire's graph runs at " + std::to_string(period) + " frames a period, not the " +
      std::to_string(request_.periodFrames) + " asked for; the built-in synthesizer follows it.");
}

void Player::DestroyStream() {
  if (stream_ == nullptr) return;
  liveStream_.store(nullptr);
  spa_hook_remove(&streamHook_);
  pw_stream_destroy(stream_);
  stream_ = nullptr;
  connected_.store(false);
}

void Player::StateChanged(pw_stream_state state, const char* error) {
  if (state == PW_STREAM_STATE_ERROR)
    return Drop(std::string("PipeWire stopped the synthesizer's stream: ") +
                (error == nullptr ? "no reason given" : error));
  if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
    connected_.store(true);
    failedTries_ = 0;
  }
}

// On PipeWire's real-time thread: one period, rendered into the buffers made at open.
void Player::Process() noexcept {
  pw_stream* stream = liveStream_.load();
  pw_buffer* buffer = stream == nullptr ? nullptr : pw_stream_dequeue_buffer(stream);
  if (buffer == nullptr) return;
  spa_data& data = buffer->buffer->datas[0];
  if (data.data != nullptr) {
    uint64_t frames = std::min<uint64_t>(data.maxsize / kStride, kMaxFrames);
    if (buffer->requested > 0) frames = std::min(frames, buffer->requested);
    Fill(static_cast<float*>(data.data), static_cast<int>(frames));
    data.chunk->offset = 0;
    data.chunk->stride = kStride;
    data.chunk->size = static_cast<uint32_t>(frames) * kStride;
    period_.store(static_cast<int>(frames), std::memory_order_relaxed);
  }
  pw_stream_queue_buffer(stream, buffer);
}

void Player::Fill(float* out, int frames) noexcept {
  PeriodSource* source = idleAnswered_.load() ? nullptr : EnterSource();
  if (source == nullptr) {
    std::fill_n(out, frames * kChannels, 0.0F);
    return;
  }
  const bool idle = source->Render(frames, left_.data(), right_.data());
  sourceUsers_.fetch_sub(1);
  for (std::size_t frame = 0; frame < static_cast<std::size_t>(frames); ++frame) {
    out[frame * kChannels] = left_[frame];
    out[frame * kChannels + 1] = right_[frame];
  }
  // Silence from here on until the loop has paused the stream or found a message.
  if (idle && !idleAnswered_.exchange(true)) pw_loop_signal_event(loop_, idleEvent_);
}

// On the loop's thread, after the source answered idle. The paused flag comes first, so a
// message sent from here on wakes the stream, and one sent before it is seen below.
void Player::Idle() {
  paused_.store(true);
  PeriodSource* source = EnterSource();
  const bool message = source != nullptr && source->MessageSinceIdle();
  if (source != nullptr) sourceUsers_.fetch_sub(1);
  if (message) return Resume();
  if (stream_ != nullptr) pw_stream_set_active(stream_, false);
}

// On the loop's thread: a message came, or the stream starts.
void Player::Resume() {
  if (!paused_.load() || source_.load() == nullptr) return;
  paused_.store(false);
  idleAnswered_.store(false);
  if (stream_ != nullptr) pw_stream_set_active(stream_, true);
}

// What a close leaves behind: the player is destroyed on a thread of its own, and when that
// takes longer than kCloseLimit (a thread stuck in a daemon that hangs), the thread keeps it
// and frees it when it gets out.
void Close(std::unique_ptr<Player> player) {
  player->LeaveSource();
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread closer([player = std::move(player), closed]() mutable {
    player.reset();
    closed->set_value();
  });
  if (done.wait_for(kCloseLimit) == std::future_status::ready) {
    closer.join();
  } else {
    closer.detach();
  }
}

class PipeWireStream final : public AudioStream {
 public:
  explicit PipeWireStream(std::unique_ptr<Player> player) : player_(std::move(player)) {}
  ~PipeWireStream() override { Close(std::move(player_)); }
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  [[nodiscard]] double SampleRate() const override { return player_->Rate(); }
  bool Start(PeriodSource& source) override {
    player_->Start(source);
    return true;
  }
  void Wake() noexcept override { player_->Wake(); }
  [[nodiscard]] AudioOutput Describe() const override { return player_->Describe(); }

 private:
  std::unique_ptr<Player> player_;
};

}  // namespace

std::unique_ptr<AudioStream> OpenPipeWireStream(const StreamRequest& request) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  auto player = std::make_unique<Player>(WithPeriod(request, kOwnPeriod));
  if (!player->Open()) {
    Close(std::move(player));
    return nullptr;
  }
  return std::make_unique<PipeWireStream>(std::move(player));
}

}  // namespace midi::output
