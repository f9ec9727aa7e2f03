/*
 * Routes FluidSynth's global log into one string, guarded by a mutex because synths on different
 * threads share it. The text is empty before the first error and stays until the next one replaces
 * it.
 */
#include "midi/output/synth/synth_log.h"

#include <fluidsynth.h>

#include <mutex>

namespace midi::output {
namespace {

std::mutex gLogMutex;
std::string gLastError;

void KeepMessage(int /*level*/, const char* message, void* /*data*/) {
  const std::lock_guard lock(gLogMutex);
  gLastError = message;
}

}  // namespace

void KeepSynthMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int level : {FLUID_PANIC, FLUID_ERR})
      fluid_set_log_function(level, KeepMessage, nullptr);
    for (const int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

std::string LastSynthError() {
  // The lock is held while the returned copy is made.
  const std::lock_guard lock(gLogMutex);
  return gLastError;
}

}  // namespace midi::output
