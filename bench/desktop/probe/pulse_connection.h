#pragma once

#include <pulse/pulseaudio.h>

// Starts `loop` and connects a context to the default server (PULSE_SERVER) through it;
// throws when the server does not answer.
pa_context* ConnectContext(pa_threaded_mainloop* loop, const char* name);

// Waits, with the loop locked by the caller, until the stream is ready or has failed.
bool WaitStreamReady(pa_threaded_mainloop* loop, pa_stream* stream);
