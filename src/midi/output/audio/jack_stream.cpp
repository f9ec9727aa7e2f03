#include "midi/output/audio/jack_stream.h"

#include <jack/jack.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "midi/output/audio/jack_cycle.h"
#include "midi/output/audio/retry_delay.h"
#include "midi/output/jack_joining.h"

namespace midi::output {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The rate a stream gives before its server has answered, when the request names none.
constexpr double kUnansweredRate = 48000;
// Of the close's 200 ms, what the keeper thread gets to leave the server; a cycle inside the
// source gets a little of the rest.
constexpr auto kLeaveWait = kCloseLimit * 3 / 4;
constexpr auto kHandBackWait = milliseconds(20);
constexpr int kForever = -1;

void Log(const std::string& line) { static_cast<void>(std::fprintf(stderr, "%s\n", line.c_str())); }

enum class Answer { kNone, kJoined, kNoServer, kRefused };

// What a JACK stream and its keeper thread share. The keeper owns the JACK client: it joins
// the server, waits until the server goes, leaves it and joins the next one. Whichever of the
// stream and the keeper ends last frees this, so that a keeper stuck in a stopped server still
// has all that it and its client's threads use.
class JackLink {
 public:
  explicit JackLink(StreamRequest request)
      : request_(std::move(request)), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~JackLink() {
    if (wakeFd_ >= 0) close(wakeFd_);
  }
  JackLink(const JackLink&) = delete;
  JackLink& operator=(const JackLink&) = delete;

  [[nodiscard]] bool CanWait() const { return wakeFd_ >= 0; }
  // The keeper thread's work, until Stop.
  void Keep();
  // The first try's answer; kNone when it has not come within `limit`.
  Answer FirstAnswer(milliseconds limit);
  // The keeper leaves the server and ends; whether it ended within `limit`.
  bool Stop(Clock::duration limit);
  JackCycle& Cycle() { return cycle_; }
  [[nodiscard]] double ServerRate() const { return serverRate_.load(); }
  void PlaysAt(double rate) { playRate_.store(rate); }
  [[nodiscard]] AudioOutput Describe() const;

 private:
  Answer Join();
  bool Prepare();
  void ConnectToPlayback() const;
  void PlayUntilLost();
  void Leave();
  void Answered(Answer answer);
  void CountJoined();
  void LogReturn() const;
  void WaitForWake(int timeoutMs) const;
  void Wake() const noexcept;
  static void NoteLoss(jack_status_t code, const char* reason, void* self) noexcept;
  static int NotePeriod(jack_nframes_t frames, void* self) noexcept;

  const StreamRequest request_;
  const int wakeFd_;  // Wake writes it, WaitForWake polls it
  JackCycle cycle_;
  // The keeper's own.
  jack_client_t* client_ = nullptr;
  jack_port_t* left_ = nullptr;
  jack_port_t* right_ = nullptr;
  // Set by libjack's threads and the stream's.
  std::atomic<bool> stopping_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> joined_{false};
  std::atomic<int> period_{0};
  std::atomic<double> serverRate_{0};
  std::atomic<double> playRate_{0};
  // Between the keeper and the thread that opens or closes the stream.
  std::mutex mutex_;
  std::condition_variable changed_;
  Answer first_ = Answer::kNone;
  bool unanswered_ = false;  // the open gave up waiting for the first answer
  bool ended_ = false;
};

void JackLink::Keep() {
  pthread_setname_np(pthread_self(), "virelo-jack");
  int failedTries = 0;
  while (!stopping_.load()) {
    const Answer answer = Join();
    Answered(answer);
    if (answer == Answer::kJoined) {
      failedTries = 0;
      PlayUntilLost();
    }
    if (!stopping_.load()) WaitForWake(static_cast<int>(RetryDelay(failedTries++).count()));
  }
  Leave();
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

Answer JackLink::FirstAnswer(milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return first_ != Answer::kNone; })) {
    unanswered_ = true;
    GiveUpOnJack();
  }
  return first_;
}

bool JackLink::Stop(Clock::duration limit) {
  stopping_.store(true);
  Wake();
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return ended_; });
}

AudioOutput JackLink::Describe() const {
  if (!joined_.load()) return {};
  return {"jack", period_.load(), 0, serverRate_.load()};
}

// Only calls that return at once when no server is there; with a server that is there but
// stopped, each waits until it goes on, which is why the keeper makes them and nobody waits for
// the keeper.
Answer JackLink::Join() {
  lost_.store(false);
  jack_status_t status{};
  // Without JackUseExactName: where a client of this name is there already, RtMidi's JACK
  // clients being "Virelo" too, the server gives this one a name of its own.
  client_ = JoinJack(request_.clientName.c_str(), &status);
  if (client_ == nullptr)
    return (status & JackServerFailed) != 0 ? Answer::kNoServer : Answer::kRefused;
  if (stopping_.load() || !Prepare()) {
    Leave();
    return Answer::kRefused;
  }
  CountJoined();
  return Answer::kJoined;
}

bool JackLink::Prepare() {
  jack_on_info_shutdown(client_, &NoteLoss, this);
  left_ = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  right_ = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (left_ == nullptr || right_ == nullptr) return false;
  cycle_.UsePorts(left_, right_);
  if (jack_set_process_callback(client_, &JackCycle::Process, &cycle_) != 0 ||
      jack_set_buffer_size_callback(client_, &NotePeriod, this) != 0 || jack_activate(client_) != 0)
    return false;
  serverRate_.store(jack_get_sample_rate(client_));
  period_.store(static_cast<int>(jack_get_buffer_size(client_)));
  ConnectToPlayback();
  return true;
}

// As FluidSynth's JACK driver did: left to the first playback port, right to the second, both
// to the one where there is only one.
void JackLink::ConnectToPlayback() const {
  const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsInput | JackPortIsPhysical);
  if (playback == nullptr) return;
  if (playback[0] != nullptr) {
    const char* second = playback[1] != nullptr ? playback[1] : playback[0];
    jack_connect(client_, jack_port_name(left_), playback[0]);
    jack_connect(client_, jack_port_name(right_), second);
  }
  jack_free(static_cast<void*>(playback));
}

void JackLink::PlayUntilLost() {
  while (!lost_.load() && !stopping_.load()) WaitForWake(kForever);
  if (!lost_.load()) return;
  Log("JACK: the server has gone; the synthesizer joins a JACK server again as soon as one runs");
  Leave();
}

// Closing the client of a server that has gone returns at once: libjack knows it is gone. It
// is closed before anything else: the next jack_client_open in the process, whoever makes it,
// has libjack close and free every client of a server that has gone, under its owner. The
// stream says it has left only once its client is closed.
void JackLink::Leave() {
  if (client_ != nullptr) jack_client_close(client_);
  client_ = nullptr;
  joined_.store(false);
}

// The first answer is the stream's open's.
void JackLink::Answered(Answer answer) {
  {
    const std::lock_guard lock(mutex_);
    if (first_ != Answer::kNone) return;
    first_ = answer;
  }
  changed_.notify_all();
}

// Where the stream's open waits for this answer, the first in time, the open says what came
// of it. Otherwise the return is said here, before the stream counts as joined, so that
// whoever finds it joined finds the line; outside the lock, which a close takes.
void JackLink::CountJoined() {
  bool awaited = false;
  {
    const std::lock_guard lock(mutex_);
    awaited = first_ == Answer::kNone && !unanswered_;
    if (awaited) joined_.store(true);
    if (first_ == Answer::kNone) first_ = Answer::kJoined;
  }
  if (!awaited) {
    LogReturn();
    joined_.store(true);
  }
  changed_.notify_all();
}

void JackLink::LogReturn() const {
  const double rate = serverRate_.load();
  Log("JACK: the synthesizer plays on the server as \"" +
      std::string(jack_get_client_name(client_)) + "\", " + std::to_string(period_.load()) +
      " frames a period at " + std::to_string(static_cast<int>(rate)) + " Hz");
  const double playRate = playRate_.load();
  if (playRate > 0 && playRate != rate)
    Log("JACK: the server runs at " + std::to_string(static_cast<int>(rate)) +
        " Hz and the synthesizer at " + std::to_string(static_cast<int>(playRate)) +
        " Hz, so notes sound off pitch until the synthesizer is opened again");
}

void JackLink::WaitForWake(int timeoutMs) const {
  pollfd wake{wakeFd_, POLLIN, 0};
  if (poll(&wake, 1, timeoutMs) <= 0) return;
  uint64_t count = 0;
  static_cast<void>(read(wakeFd_, &count, sizeof count));
}

// From any thread, libjack's real-time one included: one write to an eventfd, which never
// blocks.
void JackLink::Wake() const noexcept {
  const uint64_t one = 1;
  static_cast<void>(write(wakeFd_, &one, sizeof one));
}

// On libjack's notification thread, or on its real-time one when a cycle finds the server
// gone.
void JackLink::NoteLoss(jack_status_t /*code*/, const char* /*reason*/, void* self) noexcept {
  auto& link = *static_cast<JackLink*>(self);
  link.lost_.store(true);
  link.Wake();
}

int JackLink::NotePeriod(jack_nframes_t frames, void* self) noexcept {
  static_cast<JackLink*>(self)->period_.store(static_cast<int>(frames));
  return 0;
}

class JackStream final : public AudioStream {
 public:
  explicit JackStream(std::shared_ptr<JackLink> link)
      : link_(std::move(link)), keeper_([link = link_] { link->Keep(); }) {}
  // A keeper still inside a stopped server when the time is up is left to end by itself,
  // with the link it shares.
  ~JackStream() override {
    link_->Cycle().HandBack(kHandBackWait);
    if (link_->Stop(kLeaveWait)) {
      keeper_.join();
    } else {
      keeper_.detach();
    }
  }
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  void SetSampleRate(double rate) {
    rate_ = rate;
    link_->PlaysAt(rate);
  }
  [[nodiscard]] double SampleRate() const override { return rate_; }
  bool Start(PeriodSource& source) override {
    link_->Cycle().Begin(source);
    return true;
  }
  // Nothing to signal: the server runs the process callback every cycle, and a cycle of a
  // stream idle through a silence asks the source itself whether a message came
  // (MessageSinceIdle, the one atomic the sender's message sets), so no message is missed and
  // a flag of its own would only say the same again.
  void Wake() noexcept override {}
  [[nodiscard]] AudioOutput Describe() const override { return link_->Describe(); }

 private:
  std::shared_ptr<JackLink> link_;
  std::thread keeper_;  // after link_, which it takes a share of
  double rate_ = kUnansweredRate;
};

}  // namespace

std::unique_ptr<AudioStream> OpenJackStream(const StreamRequest& request) {
  auto link = std::make_shared<JackLink>(request);
  if (!link->CanWait()) return nullptr;
  auto stream = std::make_unique<JackStream>(link);
  // Behind a join that a caller gave up on, the keeper's own waits as long: none waits for it.
  const Answer answer = link->FirstAnswer(JackHeld() ? milliseconds(0) : kServerAnswerLimit);
  if (answer == Answer::kNoServer) return nullptr;
  if (answer != Answer::kJoined)
    Log("JACK: the server does not answer; the synthesizer joins it when it does");
  // JACK converts no rate: a joined stream plays at the server's, whatever was asked.
  const double unanswered = request.sampleRate > 0 ? request.sampleRate : kUnansweredRate;
  stream->SetSampleRate(answer == Answer::kJoined ? link->ServerRate() : unanswered);
  return stream;
}

}  // namespace midi::output
