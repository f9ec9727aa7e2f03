/*
 * Gives FluidSynth's C objects unique_ptr ownership: the delete function is a template argument,
 * so a handle stores no function pointer, and unique_ptr skips the call for null.
 */
#pragma once

#include <fluidsynth.h>

#include <memory>

namespace midi::output {

// FluidSynth's objects, each deleted with its own function.
template <auto Delete>
struct FluidDeleter {
  template <typename T>
  void operator()(T* object) const {
    Delete(object);
  }
};
using FluidSettings = std::unique_ptr<fluid_settings_t, FluidDeleter<delete_fluid_settings>>;
using FluidSynth = std::unique_ptr<fluid_synth_t, FluidDeleter<delete_fluid_synth>>;
using FluidDriver = std::unique_ptr<fluid_audio_driver_t, FluidDeleter<delete_fluid_audio_driver>>;

}  // namespace midi::output
