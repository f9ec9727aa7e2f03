// Preloaded into the program by exit_probe --preload: makes every read of a JACK ring
// buffer's fill level take 3 ms, as a process callback preempted on a loaded machine does,
// and aborts the program when a ring buffer is read after it was freed. RtMidi's process
// callback reads its ring buffer so; a port closed while a callback still runs shows then as
// a signal every time instead of once in a while.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

struct jack_ringbuffer_t;

namespace {

constexpr useconds_t kReadDelay = 3000;
std::array<std::atomic<const void*>, 64> freed{};  // the ring buffers freed last
std::atomic<unsigned> freedCount{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

jack_ringbuffer_t* jack_ringbuffer_create(std::size_t size) {
  static const auto create = Next<jack_ringbuffer_t* (*)(std::size_t)>("jack_ringbuffer_create");
  jack_ringbuffer_t* ring = create(size);
  for (auto& gone : freed) {
    const void* same = ring;
    gone.compare_exchange_strong(same, nullptr);  // the allocator gave its memory out again
  }
  return ring;
}

void jack_ringbuffer_free(jack_ringbuffer_t* ring) {
  static const auto release = Next<void (*)(jack_ringbuffer_t*)>("jack_ringbuffer_free");
  freed[freedCount.fetch_add(1) % freed.size()] = ring;
  release(ring);
}

std::size_t jack_ringbuffer_read_space(const jack_ringbuffer_t* ring) {
  static const auto readSpace =
      Next<std::size_t (*)(const jack_ringbuffer_t*)>("jack_ringbuffer_read_space");
  usleep(kReadDelay);
  for (const auto& gone : freed) {
    if (gone.load() == ring) {
      static_cast<void>(
          std::fputs("slow_jack_ring_reads: a freed JACK ring buffer was read\n", stderr));
      std::abort();
    }
  }
  return readSpace(ring);
}

}  // extern "C"
