#include "midi/output/ports/system_port_output.h"

#include <optional>
#include <utility>

#include "midi/output/ports/jack_asking.h"
#include "midi/output/silenced_stderr.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

constexpr const char* kOwnPortName = "MIDI out";

std::optional<unsigned> FindPort(RtMidiOut& out, const std::string& name) {
  const unsigned count = out.getPortCount();
  for (unsigned index = 0; index < count; ++index) {
    if (out.getPortName(index) == name) return index;
  }
  return std::nullopt;
}

}  // namespace

PortOrError SystemPortOutput::Open(const SystemPort& port) {
  if (port.api != RtMidi::UNIX_JACK) {
    // libasound and RtMidi's ALSA constructor print to stderr where there is no sequencer.
    const SilencedStderr quiet;
    return OpenOn(port, [] {});
  }
  std::optional<PortOrError> opened =
      AskJack<PortOrError>([port](const Answered& answered) { return OpenOn(port, answered); },
                           kJackWaitLimit, kJackWorkLimit);
  if (!opened) return {nullptr, kNotReady, port.name};  // the server does not answer
  return std::move(*opened);
}

PortOrError SystemPortOutput::OpenOn(const SystemPort& port, const Answered& answered) {
  std::unique_ptr<SystemPortOutput> output(new SystemPortOutput());
  if (port.api == RtMidi::UNIX_JACK) {
    output->watch_ = JackWatch::Join();
    if (!output->watch_) return {nullptr, kPortGone, port.name};  // gone since the list
    answered();
    output->guard_.emplace(*output->watch_);
  }
  try {
    output->out_ = std::make_unique<RtMidiOut>(port.api, kPortClientName);
  } catch (const RtMidiError&) {
    return {nullptr, kPortGone, port.name};  // the port's whole API is no longer there
  }
  output->out_->setErrorCallback(&NoteError, output.get());
  const std::optional<unsigned> index = FindPort(*output->out_, port.name);
  if (!index) return {nullptr, kPortGone, port.name};
  output->TakeError();  // a warning while looking for the port is not the open's answer
  const int connections = output->watch_ ? output->watch_->Connections(port.name) : 0;
  output->out_->openPort(*index, kOwnPortName);
  if (output->TakeError() || !output->out_->isPortOpen()) return {nullptr, kNotReady, port.name};
  // The first messages, the instrument's bank and program, would otherwise be lost now and
  // then: PipeWire's JACK lists the link a moment before it carries data, and what is sent
  // in that moment never arrives.
  if (output->watch_) {
    output->watch_->WaitForConnection(port.name, connections);
    output->watch_->WaitForTwoCycles();
  }
  return {std::move(output), kNoError, port.name};
}

SystemPortOutput::~SystemPortOutput() {
  if (watch_) {
    // RtMidi (5 and 6) frees its JACK ring buffer before it closes its client, so a process
    // callback still running then reads freed memory. Once the port is closed, every new
    // callback returns at once: after two more cycles none is left that began before.
    out_->closePort();
    watch_->WaitForTwoCycles();
  }
  out_.reset();
}

uint32_t SystemPortOutput::Send(const WireBytes& wire) {
  if (wire.size == 0) return kNoError;  // not a channel message: nothing goes on the wire
  if (guard_) {
    const uint32_t admitted = guard_->Admit(wire.size);
    if (admitted != kNoError) return admitted;
  }
  out_->sendMessage(wire.bytes.data(), wire.size);
  if (guard_) guard_->Sent(wire.size);
  return TakeError() ? kNotReady : kNoError;
}

void SystemPortOutput::NoteError(RtMidiError::Type /*type*/, const std::string& /*text*/,
                                 void* self) {
  static_cast<SystemPortOutput*>(self)->failed_ = true;
}

bool SystemPortOutput::TakeError() { return std::exchange(failed_, false); }

}  // namespace midi::output
