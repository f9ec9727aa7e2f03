#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "midi/output/audio/audio_stream.h"

namespace midi::output {

// What the JACK server's real-time thread does each cycle: the source's next period straight
// into the two output ports' buffers, or zeros. JACK calls every client every cycle, so a
// silent source is not paused by the server but here: once Render has answered idle, the
// cycles write zeros without calling it until the source says a message came. Nothing but
// Render and lock-free atomics on that thread.
class JackCycle {
 public:
  // By the thread that activates the client, before it does; libjack starts the client's
  // real-time thread in jack_activate, after this.
  void UsePorts(jack_port_t* left, jack_port_t* right) {
    left_ = left;
    right_ = right;
  }

  void Begin(PeriodSource& source) { source_.store(&source); }

  // Once this returns, no cycle calls the source again: it waits for a cycle that is inside
  // Render, which never waits, to come out. Bounded all the same, for a destructor.
  void HandBack(std::chrono::steady_clock::duration limit) noexcept {
    source_.store(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (inSource_.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }

  // libjack's process callback; `self` is the JackCycle.
  static int Process(jack_nframes_t frames, void* self) noexcept {
    auto& cycle = *static_cast<JackCycle*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(cycle.left_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(cycle.right_, frames));
    if (!cycle.Pull(static_cast<int>(frames), left, right)) {
      std::fill_n(left, frames, 0.0F);
      std::fill_n(right, frames, 0.0F);
    }
    return 0;
  }

 private:
  // Whether the source rendered the period. The flag goes up before the source is read, and
  // HandBack clears the source before it reads the flag: either this cycle sees no source, or
  // HandBack sees the flag and waits (both are sequentially consistent).
  bool Pull(int frames, float* left, float* right) noexcept {
    inSource_.store(true);
    PeriodSource* source = source_.load();
    const bool renders =
        source != nullptr && (!idle_.load(std::memory_order_relaxed) || source->MessageSinceIdle());
    if (renders) idle_.store(source->Render(frames, left, right), std::memory_order_relaxed);
    inSource_.store(false);
    return renders;
  }

  jack_port_t* left_ = nullptr;
  jack_port_t* right_ = nullptr;
  std::atomic<PeriodSource*> source_{nullptr};
  std::atomic<bool> inSource_{false};
  // The real-time thread's own; atomic since the thread of a client that joins again after a
  // server restart takes it over.
  std::atomic<bool> idle_{false};
};

}  // namespace midi::output
