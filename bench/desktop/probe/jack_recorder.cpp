#include "jack_recorder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "clock.h"

namespace {

constexpr size_t kRingBytes = 1 << 22;  // seconds of cycles, drained every few ms
constexpr double kDrainMs = 2;
constexpr double kConnectMs = 50;

// JACK's clock and the probes' may be the same; the offset is measured all the same, from
// the reading whose bracket on the probes' clock is the tightest.
double ClockOffsetMs() {
  double best = 1e9;
  double offset = 0;
  for (int i = 0; i < 20; ++i) {
    const double before = NowMs();
    const jack_time_t jack = jack_get_time();
    const double after = NowMs();
    if (after - before < best) {
      best = after - before;
      offset = (before + after) / 2 - static_cast<double>(jack) / 1e3;
    }
  }
  return offset;
}

// How long after a cycle its frames reach the system's playback ports' far side.
double PlaybackLatencyFrames(jack_client_t* client) {
  const char** ports =
      jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  if (ports == nullptr) return 0;
  jack_latency_range_t range{};
  if (ports[0] != nullptr)
    jack_port_get_latency_range(jack_port_by_name(client, ports[0]), JackPlaybackLatency, &range);
  jack_free(ports);
  return range.max;
}

}  // namespace

jack_client_t* JackRecorder::OpenClient() {
  jack_client_t* client = jack_client_open("virelo-bench-recorder", JackNoStartServer, nullptr);
  if (client == nullptr) throw std::runtime_error("no JACK server");
  return client;
}

JackRecorder::JackRecorder(jack_client_t* client)
    : LevelRecording(jack_get_sample_rate(client)), client_(client) {
  inputs_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  inputs_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  ring_ = jack_ringbuffer_create(kRingBytes);
  drained_.reserve(kMaxFrames);
  clockOffsetMs_ = ClockOffsetMs();
  playbackLatencyMs_ = PlaybackLatencyFrames(client_) / jack_get_sample_rate(client_) * 1e3;
  jack_set_process_callback(client_, Process, this);
  if (inputs_[0] == nullptr || inputs_[1] == nullptr || jack_activate(client_) != 0)
    throw std::runtime_error("cannot record on JACK");
  follower_ = std::thread([this] { Follow(); });
}

JackRecorder::~JackRecorder() {
  stopping_ = true;
  follower_.join();
  jack_client_close(client_);
  jack_ringbuffer_free(ring_);
}

int JackRecorder::Process(jack_nframes_t frames, void* self) {
  auto* recorder = static_cast<JackRecorder*>(self);
  const Block block{frames, jack_frames_to_time(recorder->client_,
                                                jack_last_frame_time(recorder->client_))};
  const size_t bytes = frames * sizeof(float);
  if (frames > kMaxFrames || jack_ringbuffer_write_space(recorder->ring_) < sizeof block + bytes)
    return 0;
  const auto* left = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[0], frames));
  const auto* right = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[1], frames));
  for (jack_nframes_t i = 0; i < frames; ++i)
    recorder->cycleLevels_[i] = std::max(std::fabs(left[i]), std::fabs(right[i]));
  jack_ringbuffer_write(recorder->ring_, reinterpret_cast<const char*>(&block), sizeof block);
  jack_ringbuffer_write(recorder->ring_, reinterpret_cast<const char*>(recorder->cycleLevels_.data()),
                        bytes);
  return 0;
}

void JackRecorder::Follow() {
  double nextConnect = NowMs();
  while (!stopping_) {
    Drain();
    if (NowMs() >= nextConnect) {
      ConnectNewPorts();
      nextConnect = NowMs() + kConnectMs;
    }
    SleepMs(kDrainMs);
  }
}

void JackRecorder::Drain() {
  Block block{};
  while (jack_ringbuffer_read_space(ring_) >= sizeof block) {
    jack_ringbuffer_read(ring_, reinterpret_cast<char*>(&block), sizeof block);
    drained_.resize(block.frames);
    jack_ringbuffer_read(ring_, reinterpret_cast<char*>(drained_.data()),
                         block.frames * sizeof(float));
    Append(drained_, static_cast<double>(block.startUs) / 1e3 + clockOffsetMs_ + playbackLatencyMs_);
  }
}

void JackRecorder::ConnectNewPorts() {
  const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (ports == nullptr) return;
  std::map<std::string, int> perClient;
  for (const char** name = ports; *name != nullptr; ++name) {
    const std::string port = *name;
    const std::string owner = port.substr(0, port.find(':'));
    const int index = perClient[owner]++;
    if ((jack_port_flags(jack_port_by_name(client_, *name)) & JackPortIsPhysical) != 0) continue;
    if (!connected_.insert(port).second) continue;
    jack_connect(client_, *name, jack_port_name(inputs_[static_cast<size_t>(index % 2)]));
  }
  jack_free(ports);
}
