#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/output/ports/port_list.h"
#include "midi/output/ports/system_port_output.h"
#include "midi/output/synth/embedded_synth.h"
#include "midi/output/wire_output.h"
#include "midi/output_layer.h"

namespace midi::output {

// The output layer of the real system: the table of open handles and the six operations.
// Device -1, the default route, is the embedded synthesizer, or the system port named by
// `defaultPort` when one is given and not empty. Devices 0 to count - 1 are the system's MIDI
// ports, listed the first time they are asked for and kept, so an id means the same port for
// the life of the layer.
class SystemOutputLayer : public OutputLayer {
 public:
  SystemOutputLayer(std::filesystem::path programFolder, std::optional<std::string> defaultPort,
                    SynthOptions synthOptions = {});

  uint32_t GetNumDevs() override;
  uint32_t GetDevCaps(uint32_t deviceId, MidiOutCaps* caps, uint32_t size) override;
  uint32_t Open(uint32_t* handle, uint32_t deviceId) override;
  uint32_t Close(uint32_t handle) override;
  uint32_t ShortMsg(uint32_t handle, uint32_t message) override;
  uint32_t GetErrorText(uint32_t code, char* text, uint32_t size) override;

  // The audio output of the open embedded synthesizer, or nothing while it is not open.
  [[nodiscard]] std::optional<AudioOutput> SynthAudio() const;

 private:
  struct OpenOutput {
    uint32_t deviceId = 0;
    std::unique_ptr<WireOutput> output;
    std::optional<AudioOutput> audio = std::nullopt;  // set for the embedded synthesizer
    std::string portName = {};                        // set for a system port
  };
  struct Opened {
    OpenOutput open;  // its device id is filled in by Open
    uint32_t error = 0;
  };

  const std::vector<SystemPort>& Ports();
  Opened OpenDevice(uint32_t deviceId);
  Opened OpenDefaultRoute();
  Opened FromPort(PortOrError opened);
  void NotePortInError(const std::string& name);
  [[nodiscard]] bool IsOpen(uint32_t deviceId) const;
  uint32_t NewHandle();

  std::filesystem::path programFolder_;
  std::optional<std::string> defaultPort_;
  SynthOptions synthOptions_;
  std::optional<std::vector<SystemPort>> ports_;
  std::map<uint32_t, OpenOutput> open_;
  uint32_t lastHandle_ = 0;
  std::string portInError_;  // the port the last kPortGone or kPortNotFound was about
};

}  // namespace midi::output
