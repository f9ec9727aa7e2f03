#include "midi/output/ports/port_list.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "midi/output/ports/jack_asking.h"
#include "midi/output/ports/jack_watch.h"
#include "midi/output/silenced_stderr.h"
#include "midi/output_layer.h"
#include "midi/result_codes.h"

namespace midi::output {
namespace {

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
bool IsOwnPort(std::string_view name) { return name.substr(0, name.find(':')) == kPortClientName; }

void IgnoreError(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*data*/) {}

// A client of the API to list its ports with, or none when the API cannot start here.
std::unique_ptr<RtMidiOut> Probe(RtMidi::Api api) {
  try {
    auto out = std::make_unique<RtMidiOut>(api, kPortClientName);
    // From here on RtMidi reports its errors to the callback instead of throwing them.
    out->setErrorCallback(&IgnoreError);
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

std::vector<SystemPort> PortsOf(RtMidi::Api api) {
  std::vector<SystemPort> ports;
  const std::unique_ptr<RtMidiOut> out = Probe(api);
  if (!out) return ports;
  const unsigned count = out->getPortCount();
  for (unsigned index = 0; index < count; ++index) {
    std::string name = out->getPortName(index);
    if (!name.empty() && !IsOwnPort(name)) ports.push_back({api, std::move(name)});
  }
  return ports;
}

std::vector<SystemPort> JackPorts(const Answered& answered) {
  if (!JackServerRuns()) return {};
  answered();
  return PortsOf(RtMidi::UNIX_JACK);
}

// libjack's messages are dropped for the whole process; ALSA's only while its ports are listed.
std::vector<SystemPort> PortsOfApi(RtMidi::Api api) {
  if (api == RtMidi::UNIX_JACK)
    return AskJack<std::vector<SystemPort>>(&JackPorts, kJackWaitLimit, kJackWorkLimit)
        .value_or(std::vector<SystemPort>{});
  const SilencedStderr quiet;
  return PortsOf(api);
}

// A name as the device list shows it: cut to the product-name field.
std::string_view ListedName(std::string_view name) {
  return CutAtCharacter(name, sizeof MidiOutCaps::szPname - 1);
}

}  // namespace

std::vector<SystemPort> ListSystemPorts() {
  std::vector<SystemPort> ports;
  for (const RtMidi::Api api : PortApis()) {
    std::vector<SystemPort> found = PortsOfApi(api);
    ports.insert(ports.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }
  return ports;
}

std::optional<SystemPort> PortNamed(const std::vector<SystemPort>& ports, const std::string& name) {
  auto found = std::find_if(ports.begin(), ports.end(),
                            [&](const SystemPort& port) { return port.name == name; });
  if (found == ports.end()) {
    found = std::find_if(ports.begin(), ports.end(),
                         [&](const SystemPort& port) { return ListedName(port.name) == name; });
  }
  if (found == ports.end()) return std::nullopt;
  return *found;
}

}  // namespace midi::output
