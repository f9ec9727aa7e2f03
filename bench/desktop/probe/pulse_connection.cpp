/*
 * Makes PulseAudio's asynchronous connecting look synchronous: the state callbacks signal the
 * loop, and the waiting caller wakes to read the state again.
 */
#include "pulse_connection.h"

#include <stdexcept>

namespace {

void Signal(pa_context* /*context*/, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

pa_context* ConnectContext(pa_threaded_mainloop* loop, const char* name) {
  pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
  pa_context_set_state_callback(context, Signal, loop);
  // Locked before the loop starts, so no state change can slip in between a check and the wait,
  // which releases the lock while it sleeps.
  pa_threaded_mainloop_lock(loop);
  pa_threaded_mainloop_start(loop);
  pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  pa_context_state_t state;
  while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
    pa_threaded_mainloop_wait(loop);
  }
  pa_threaded_mainloop_unlock(loop);
  if (state != PA_CONTEXT_READY) throw std::runtime_error("no PulseAudio server");
  return context;
}

bool WaitStreamReady(pa_threaded_mainloop* loop, pa_stream* stream) {
  pa_stream_state_t state;
  // Signals also come for states on the way, so each wake checks again; a failed or ended stream
  // leaves the loop as well.
  while ((state = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state)) {
    pa_threaded_mainloop_wait(loop);
  }
  return state == PA_STREAM_READY;
}
