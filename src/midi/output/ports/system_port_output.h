#pragma once

#include <rtmidi/RtMidi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "midi/output/ports/jack_send_guard.h"
#include "midi/output/ports/jack_watch.h"
#include "midi/output/ports/port_list.h"
#include "midi/output/wire_output.h"

namespace midi::output {

struct PortOrError;

// An open connection to a system port. Messages leave at once, on the caller's thread; to a
// JACK port only while its server runs and takes them (see JackSendGuard), so a send never
// blocks: kPortGone once the server has shut down, kNotReady while it does not process.
class SystemPortOutput : public WireOutput {
 public:
  // Finds the port by its name, since its index may have moved since it was listed;
  // kPortGone when it is no longer there, kNotReady when it does not open. A JACK port is
  // opened on a thread of its own (AskJack): kNotReady when its server does not answer.
  static PortOrError Open(const SystemPort& port);
  ~SystemPortOutput() override;
  SystemPortOutput(const SystemPortOutput&) = delete;
  SystemPortOutput& operator=(const SystemPortOutput&) = delete;

  uint32_t Send(const WireBytes& wire) override;

 private:
  SystemPortOutput() = default;
  static PortOrError OpenOn(const SystemPort& port, const std::function<void()>& answered);
  static void NoteError(RtMidiError::Type type, const std::string& text, void* self);
  bool TakeError();

  // For a JACK port; declared first, so they go last, the watch after the guard that reads it.
  std::unique_ptr<JackWatch> watch_;
  std::optional<JackSendGuard> guard_;
  std::unique_ptr<RtMidiOut> out_;
  bool failed_ = false;  // RtMidi reported an error since it was last taken
};

struct PortOrError {
  std::unique_ptr<SystemPortOutput> port;
  uint32_t error = 0;
  std::string name = {};  // the port it is about: its full name, or the name asked for
};

}  // namespace midi::output
