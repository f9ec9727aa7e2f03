/*
 * Plays the floor's sound as a JACK client with two output ports, rendering inside the process
 * callback. The client is opened first so that its sample rate can be read before the synth is
 * made; Start then stores the sound, activates the client and connects the ports. Pausing is one
 * atomic flag, set by the window's thread and read by the callback, so the client stays active and
 * connected through a silence.
 */
#include <jack/jack.h>

#include <algorithm>
#include <atomic>

#include "floor_stream.h"

namespace {

class JackFloor : public FloorStream {
 public:
  explicit JackFloor(jack_client_t* client) : client_(client) {
    ports_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  ~JackFloor() override { jack_client_close(client_); }
  JackFloor(const JackFloor&) = delete;
  JackFloor& operator=(const JackFloor&) = delete;

  [[nodiscard]] double Rate() const override { return jack_get_sample_rate(client_); }

  bool Start(FloorSound& sound) override {
    sound_ = &sound;
    if (ports_[0] == nullptr || ports_[1] == nullptr) return false;
    // The callback can only be set while the client is inactive, and it may run as soon as
    // jack_activate is called, so sound_ is stored before both.
    jack_set_process_callback(client_, Process, this);
    if (jack_activate(client_) != 0) return false;
    // JACK connects only the ports of an active client, so this has to follow activation.
    ConnectToPlayback();
    return true;
  }
  void Pause() override { paused_.store(true); }
  void Resume() override { paused_.store(false); }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* floor = static_cast<JackFloor*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(floor->ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(floor->ports_[1], frames));
    // JACK does not clear an output buffer for its client, so a paused cycle still has to fill
    // both.
    if (floor->paused_.load(std::memory_order_relaxed)) {
      std::fill_n(left, frames, 0.0F);
      std::fill_n(right, frames, 0.0F);
    } else {
      floor->sound_->Render(static_cast<int>(frames), left, right);
    }
    return 0;
  }

  // As a desktop's piano does: its two outputs to the first two playback ports.
  void ConnectToPlayback() {
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr) return;
    for (int i = 0; i < 2 && playback[i] != nullptr; ++i)
      jack_connect(client_, jack_port_name(ports_[i]), playback[i]);
    jack_free(playback);
  }

  jack_client_t* client_;
  jack_port_t* ports_[2] = {};
  FloorSound* sound_ = nullptr;
  std::atomic<bool> paused_{false};
};

}  // namespace

std::unique_ptr<FloorStream> OpenJackFloor() {
  jack_client_t* client = jack_client_open("Floor", JackNoStartServer, nullptr);
  if (client == nullptr) return nullptr;
  return std::make_unique<JackFloor>(client);
}
