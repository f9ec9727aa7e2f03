// What the synthesizer's own PipeWire stream costs against a floor, on a PipeWire desktop of
// the run's own (pipewire, WirePlumber, pipewire-pulse, a null sink): the time from a note's
// message to the first period that sounds it, and the CPU of this process and of the
// servers with a note held for 10 s and at rest for 10 s. The floor is a bare pw_stream at
// the same period on the same real-time context, always active, rendering the same tone;
// the stream pauses in a silence.
//
//   pipewire_stream_bench [PERIOD_FRAMES [floor|stream]]
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/output/audio/pipewire_stream.h"
#include "pipewire_server.h"
#include "support/tone_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPresses = 20;
constexpr auto kRestBetweenPresses = 1500ms;  // past the tone's second of silence
constexpr auto kSounding = 10s;
constexpr auto kResting = 10s;
constexpr int64_t kIdleFrames = 48000;  // a second at 48 kHz, as the synthesizer's renderer

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The tone, noting when the first period after a press carried sound.
class TimedTone : public testing_support::ToneSource {
 public:
  TimedTone() : ToneSource(kIdleFrames) {}
  void PressNow() {
    soundedNs_.store(0);
    pressedNs_.store(NowNs());
    Press();
  }
  [[nodiscard]] double MessageToSoundMs() const {
    return static_cast<double>(soundedNs_.load() - pressedNs_.load()) / 1e6;
  }
  bool Render(int frames, float* left, float* right) noexcept override {
    const bool idle = ToneSource::Render(frames, left, right);
    if (soundedNs_.load(std::memory_order_relaxed) == 0 && left[frames - 1] != 0.0F)
      soundedNs_.store(NowNs());
    return idle;
  }

 private:
  std::atomic<int64_t> pressedNs_{0};
  std::atomic<int64_t> soundedNs_{1};
};

// The floor: the least a native client does, a pw_stream rendering the tone each period.
class FloorStream {
 public:
  FloorStream(TimedTone& tone, int period) : tone_(tone) {
    loop_ = pw_thread_loop_new("floor", nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_thread_loop_start(loop_);
    pw_thread_loop_lock(loop_);
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", nullptr);
    pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%d/48000", period);
    static const pw_stream_events kEvents = [] {
      pw_stream_events events{};
      events.version = PW_VERSION_STREAM_EVENTS;
      events.process = [](void* data) { static_cast<FloorStream*>(data)->Process(); };
      return events;
    }();
    // On a core of this context, so that the real-time data thread module-rt made renders.
    core_ = pw_context_connect(context_, nullptr, 0);
    stream_ = pw_stream_new(core_, "floor", props);
    pw_stream_add_listener(stream_, &hook_, &kEvents, this);
    uint8_t room[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, room, sizeof(room));
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = 48000;
    format.channels = 2;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_RT_PROCESS),
        params, 1);
    pw_thread_loop_unlock(loop_);
  }
  ~FloorStream() {
    pw_thread_loop_lock(loop_);
    pw_stream_destroy(stream_);
    pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
  }
  FloorStream(const FloorStream&) = delete;
  FloorStream& operator=(const FloorStream&) = delete;

 private:
  void Process() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    const uint64_t room = std::min<uint64_t>(data.maxsize / 8, left_.size());
    const auto frames = static_cast<int>(std::min<uint64_t>(buffer->requested, room));
    tone_.Render(frames, left_.data(), right_.data());
    auto* out = static_cast<float*>(data.data);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
      out[2 * i] = left_[i];
      out[2 * i + 1] = right_[i];
    }
    data.chunk->offset = 0;
    data.chunk->stride = 8;
    data.chunk->size = static_cast<uint32_t>(frames) * 8;
    pw_stream_queue_buffer(stream_, buffer);
  }

  TimedTone& tone_;
  pw_thread_loop* loop_;
  pw_context* context_;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook hook_{};
  std::vector<float> left_ = std::vector<float>(8192);
  std::vector<float> right_ = std::vector<float>(8192);
};

// CPU time in ms: this process, and the servers by their PIDs.
double OwnCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double ServerCpuMs(const std::vector<pid_t>& pids) {
  double total = 0;
  for (const pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int index = 1; index <= 15 && stat >> field; ++index) {
      if (index >= 14) total += std::stod(field) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  return total;
}

struct Cpu {
  double app;
  double servers;
};

Cpu CpuOver(std::chrono::milliseconds span, const std::vector<pid_t>& pids) {
  const double app = OwnCpuMs();
  const double servers = ServerCpuMs(pids);
  std::this_thread::sleep_for(span);
  return {OwnCpuMs() - app, ServerCpuMs(pids) - servers};
}

struct Figures {
  double medianMs;
  double p90Ms;
  Cpu held;
  Cpu rest;
};

// The presses, then a note held, then the rest, with `wake` after each message.
template <typename Wake>
Figures Measure(TimedTone& tone, const std::vector<pid_t>& pids, Wake wake) {
  std::vector<double> delays;
  for (int press = 0; press < kPresses; ++press) {
    std::this_thread::sleep_for(kRestBetweenPresses);
    tone.PressNow();
    wake();
    std::this_thread::sleep_for(100ms);
    delays.push_back(tone.MessageToSoundMs());
    tone.Release();
    wake();
  }
  std::sort(delays.begin(), delays.end());
  tone.Press();
  wake();
  const Cpu held = CpuOver(kSounding, pids);
  tone.Release();
  wake();
  std::this_thread::sleep_for(kRestBetweenPresses);
  const Cpu rest = CpuOver(kResting, pids);
  return {delays[delays.size() / 2], delays[delays.size() * 9 / 10], held, rest};
}

void Print(const char* name, const Figures& figures) {
  std::printf("| %s | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f |\n", name, figures.medianMs,
              figures.p90Ms, figures.held.app, figures.held.servers, figures.rest.app,
              figures.rest.servers);
}

}  // namespace

int main(int argc, char** argv) {
  const int period = argc > 1 ? std::stoi(argv[1]) : 64;
  pw_init(nullptr, nullptr);
  std::printf(
      "| %d frames | message to sound, median ms | p90 ms | held 10 s: app ms | "
      "servers ms | rest 10 s: app ms | servers ms |\n|---|---|---|---|---|---|---|\n",
      period);
  const std::string only = argc > 2 ? argv[2] : "";
  for (const bool floor : {true, false}) {
    if (!only.empty() && only != (floor ? "floor" : "stream")) continue;
    testing_support::PipeWireServer server;
    if (!server.Start()) {
      static_cast<void>(std::fprintf(stderr, "%s\n", server.Failure().c_str()));
      return 1;
    }
    TimedTone tone;
    if (floor) {
      FloorStream stream(tone, period);
      Print("bare pw_stream (floor)", Measure(tone, server.Pids(), [] {}));
    } else {
      midi::output::StreamRequest request;
      request.periodFrames = period;
      const std::unique_ptr<midi::output::AudioStream> stream =
          midi::output::OpenPipeWireStream(request);
      if (stream == nullptr || !stream->Start(tone)) return 1;
      Print("OpenPipeWireStream", Measure(tone, server.Pids(), [&] { stream->Wake(); }));
    }
  }
  return 0;
}
