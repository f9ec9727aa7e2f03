#pragma once

#include <rtmidi/RtMidi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/output/ports/jack_send_guard.h"
#include "midi/output/wire_output.h"

namespace midi::output {

// A MIDI output port of the system, named as RtMidi lists it, and the API it belongs to.
struct SystemPort {
  RtMidi::Api api;
  std::string name;
};

// The ports of every ALSA and JACK API RtMidi was built with: ALSA's first, then JACK's,
// each in its own order, Virelo's own left out. An API that cannot start here (no ALSA
// sequencer, no JACK server running) has no ports, and nothing is printed about it.
std::vector<SystemPort> ListSystemPorts();

struct PortOrError;

// An open connection to a system port. Messages leave at once, on the caller's thread; to a
// JACK port only while its server runs and takes them (see JackSendGuard), so a send never
// blocks: kPortGone once the server has shut down, kNotReady while it does not process.
class SystemPortOutput : public WireOutput {
 public:
  // Finds the port by its name, since its index may have moved since it was listed;
  // kPortGone when it is no longer there, kNotReady when it does not open.
  static PortOrError Open(const SystemPort& port);
  ~SystemPortOutput() override;
  SystemPortOutput(const SystemPortOutput&) = delete;
  SystemPortOutput& operator=(const SystemPortOutput&) = delete;

  uint32_t Send(const WireBytes& wire) override;

 private:
  SystemPortOutput() = default;
  static void NoteError(RtMidiError::Type type, const std::string& text, void* self);
  bool TakeError();

  std::unique_ptr<JackSendGuard> guard_;  // for a JACK port; declared first, so it goes last
  std::unique_ptr<RtMidiOut> out_;
  bool failed_ = false;  // RtMidi reported an error since it was last taken
};

struct PortOrError {
  std::unique_ptr<SystemPortOutput> port;
  uint32_t error = 0;
};

}  // namespace midi::output
