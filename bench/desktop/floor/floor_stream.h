#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <memory>

// What the floor's stream pulls each period: the synth's next samples, rendered with
// fluid_synth_process alone, and how long they have stayed silent.
class FloorSound {
 public:
  static constexpr int kMaxFrames = 8192;  // the longest period any server asks for

  FloorSound(fluid_synth_t* synth, double rate) : synth_(synth), rate_(rate) {}

  // On the stream's real-time thread: overwrites `frames` frames of each channel.
  void Render(int frames, float* left, float* right) noexcept;
  // From the window's thread, after each message.
  void MessageCame() noexcept { silentFrames_.store(0, std::memory_order_relaxed); }
  // Silent for a second with no message since: the stream may pause.
  [[nodiscard]] bool Idle() const noexcept {
    return static_cast<double>(silentFrames_.load(std::memory_order_relaxed)) >= rate_;
  }

 private:
  fluid_synth_t* synth_;
  double rate_;
  std::atomic<int64_t> silentFrames_{0};
};

// The floor's sound on one server's own API. Open learns the rate the synth is then made
// at; Start begins pulling periods from the sound; Pause and Resume come from the window's
// thread, which pauses the stream through a silence as a piano's stream should.
class FloorStream {
 public:
  virtual ~FloorStream() = default;
  [[nodiscard]] virtual double Rate() const = 0;
  virtual bool Start(FloorSound& sound) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

// An asynchronous pa_stream, rendering in its write callback, its buffer two periods.
std::unique_ptr<FloorStream> OpenPulseFloor(int periodFrames);
// A pw_stream rendering in its real-time process callback, asking for node.latency
// periodFrames/48000; inactive while paused.
std::unique_ptr<FloorStream> OpenPipeWireFloor(int periodFrames);
// A JACK client at the server's period; while paused its callback writes zeros.
std::unique_ptr<FloorStream> OpenJackFloor();
