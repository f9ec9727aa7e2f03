#include "midi/output/ports/system_port_output.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "midi/output/silenced_stderr.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

constexpr const char* kClientName = "Virelo";
constexpr const char* kOwnPortName = "MIDI out";

std::vector<RtMidi::Api> PortApis() {
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  std::vector<RtMidi::Api> apis;
  for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (std::find(compiled.begin(), compiled.end(), api) != compiled.end()) apis.push_back(api);
  }
  return apis;
}

// RtMidi names a port "client:port ..." under ALSA and "client:port" under JACK.
bool IsOwnPort(std::string_view name) { return name.substr(0, name.find(':')) == kClientName; }

void IgnoreError(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*data*/) {}

// A client of the API to list its ports with, or none when the API cannot start here.
std::unique_ptr<RtMidiOut> Probe(RtMidi::Api api) {
  try {
    auto out = std::make_unique<RtMidiOut>(api, kClientName);
    // From here on RtMidi reports its errors to the callback instead of throwing them.
    out->setErrorCallback(&IgnoreError);
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

void AppendPorts(RtMidi::Api api, std::vector<SystemPort>& ports) {
  const std::unique_ptr<RtMidiOut> out = Probe(api);
  if (!out) return;
  const unsigned count = out->getPortCount();
  for (unsigned index = 0; index < count; ++index) {
    std::string name = out->getPortName(index);
    if (!name.empty() && !IsOwnPort(name)) ports.push_back({api, std::move(name)});
  }
}

std::optional<unsigned> FindPort(RtMidiOut& out, const std::string& name) {
  const unsigned count = out.getPortCount();
  for (unsigned index = 0; index < count; ++index) {
    if (out.getPortName(index) == name) return index;
  }
  return std::nullopt;
}

}  // namespace

std::vector<SystemPort> ListSystemPorts() {
  const SilencedStderr quiet;
  std::vector<SystemPort> ports;
  for (const RtMidi::Api api : PortApis()) {
    if (api == RtMidi::UNIX_JACK && !JackServerRuns()) continue;
    AppendPorts(api, ports);
  }
  return ports;
}

PortOrError SystemPortOutput::Open(const SystemPort& port) {
  // RtMidi's JACK constructor warns on stderr before an error callback can be set.
  const SilencedStderr quiet;
  std::unique_ptr<SystemPortOutput> output(new SystemPortOutput());
  if (port.api == RtMidi::UNIX_JACK) {
    output->guard_ = JackSendGuard::Join();
    if (!output->guard_) return {nullptr, kPortGone};  // the server has gone since the list
  }
  try {
    output->out_ = std::make_unique<RtMidiOut>(port.api, kClientName);
  } catch (const RtMidiError&) {
    return {nullptr, kPortGone};  // the port's whole API is no longer there
  }
  output->out_->setErrorCallback(&NoteError, output.get());
  const std::optional<unsigned> index = FindPort(*output->out_, port.name);
  if (!index) return {nullptr, kPortGone};
  output->TakeError();  // a warning while looking for the port is not the open's answer
  const int connections = output->guard_ ? output->guard_->Connections(port.name) : 0;
  output->out_->openPort(*index, kOwnPortName);
  if (output->TakeError() || !output->out_->isPortOpen()) return {nullptr, kNotReady};
  // The first messages, the instrument's bank and program, would otherwise be lost now and
  // then.
  if (output->guard_) output->guard_->WaitForConnection(port.name, connections);
  return {std::move(output), kNoError};
}

SystemPortOutput::~SystemPortOutput() {
  // Leaving a JACK server that has gone away makes libjack complain on stderr.
  const SilencedStderr quiet;
  if (guard_) {
    // RtMidi (5 and 6) frees its JACK ring buffer before it closes its client, so a process
    // callback still running then reads freed memory. Once the port is closed, every new
    // callback returns at once: after two more cycles none is left that began before.
    out_->closePort();
    guard_->WaitForTwoCycles();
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
