/*
 * Records the output ports of JACK clients as one level per frame, each cycle stamped with the
 * time it should be heard on the probes' clock. Process runs on JACK's thread and passes levels
 * and time to PushCycle, using an offset and a latency measured once in the constructor. Stopping,
 * starting and connecting share active_ and connected_ under the connecting_ mutex.
 */
#include "jack_recorder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "clock.h"

namespace {

// JACK's clock and the probes' may be the same; the offset is measured all the same, from
// the reading whose bracket on the probes' clock is the tightest.
double ClockOffsetMs() {
  double best = 1e9;
  double offset = 0;
  for (int i = 0; i < 20; ++i) {
    const double before = NowMs();
    const jack_time_t jack = jack_get_time();
    const double after = NowMs();
    // A reading interrupted between the two clock calls has a wide bracket and loses to a tighter
    // one. With before 100.000, after 100.004 and JACK at 90002 microseconds, the midpoint 100.002
    // less 90.002 gives an offset of 10 ms.
    if (after - before < best) {
      best = after - before;
      offset = (before + after) / 2 - static_cast<double>(jack) / 1e3;
    }
  }
  return offset;
}

// How long after a cycle its frames reach the system's playback ports' far side.
double PlaybackLatencyFrames(jack_client_t* client) {
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsPhysical | JackPortIsInput);
  if (ports == nullptr) return 0;
  // Stays zero when the list holds no port, which makes the latency zero too.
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
    : RealtimeRecording(jack_get_sample_rate(client)), client_(client) {
  inputs_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  inputs_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  // Both values are set before activation, so Process can read them without a lock.
  clockOffsetMs_ = ClockOffsetMs();
  playbackLatencyMs_ = PlaybackLatencyFrames(client_) / jack_get_sample_rate(client_) * 1e3;
  jack_set_process_callback(client_, Process, this);
  // The client is activated only when both ports were registered.
  active_ = inputs_[0] != nullptr && inputs_[1] != nullptr && jack_activate(client_) == 0;
  if (!active_) throw std::runtime_error("cannot record on JACK");
  StartFollowing();
}

JackRecorder::~JackRecorder() {
  StopFollowing();
  jack_client_close(client_);
}

void JackRecorder::StopStream() {
  const std::lock_guard lock(connecting_);
  jack_deactivate(client_);
  active_ = false;
  // Deactivating a client drops its connections, so the record is emptied and ConnectNewPorts
  // makes them again after a restart.
  connected_.clear();
}

void JackRecorder::StartStream() {
  const std::lock_guard lock(connecting_);
  active_ = jack_activate(client_) == 0;
}

int JackRecorder::Process(jack_nframes_t frames, void* self) {
  auto* recorder = static_cast<JackRecorder*>(self);
  const jack_nframes_t count = std::min<jack_nframes_t>(frames, kMaxCycleFrames);
  const auto* left = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[0], frames));
  const auto* right = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[1], frames));
  for (jack_nframes_t i = 0; i < count; ++i)
    recorder->cycleLevels_[i] = std::max(std::fabs(left[i]), std::fabs(right[i]));
  // This is the start of the current cycle, not the moment the callback runs, so scheduling delay
  // stays out of the stamp. A start of 90000 microseconds, an offset of 10 ms and a latency of 5
  // ms give 105 ms.
  const jack_time_t start =
      jack_frames_to_time(recorder->client_, jack_last_frame_time(recorder->client_));
  recorder->PushCycle(
      std::span(recorder->cycleLevels_.data(), count),
      static_cast<double>(start) / 1e3 + recorder->clockOffsetMs_ + recorder->playbackLatencyMs_);
  return 0;
}

void JackRecorder::ConnectNewPorts() {
  const std::lock_guard lock(connecting_);
  if (!active_) return;
  const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (ports == nullptr) return;
  std::map<std::string, int> perClient;
  for (const char** name = ports; *name != nullptr; ++name) {
    const std::string port = *name;
    const std::string owner = port.substr(0, port.find(':'));
    // Counted before any port is skipped, so a client's ports keep alternating: the first goes
    // left, the second right, the third left, even when the earlier ones are already connected.
    const int index = perClient[owner]++;
    // A physical output port is a capture source such as a microphone, not a program's sound.
    if ((jack_port_flags(jack_port_by_name(client_, *name)) & JackPortIsPhysical) != 0) continue;
    // The insert fails for a port already recorded, so each is connected once until StopStream
    // clears the set.
    if (!connected_.insert(port).second) continue;
    jack_connect(client_, *name, jack_port_name(inputs_[static_cast<size_t>(index % 2)]));
  }
  jack_free(ports);
}
