/*
 * Picks the port name for the default route and opens that port, looking the name up in a fresh
 * list before handing the match to SystemPortOutput::Open.
 */
#include "midi/output/ports/default_route.h"

#include <QSettings>
#include <cstdlib>

#include "midi/output/ports/port_list.h"
#include "midi/result_codes.h"

namespace midi::output {

std::optional<std::string> DefaultPortSetting() {
  const char* fromEnvironment = std::getenv("VIRELO_MIDI_PORT");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  const QString fromSettings = QSettings("Virelo", "Virelo").value("midi/defaultPort").toString();
  if (fromSettings.isEmpty()) return std::nullopt;
  return fromSettings.toStdString();
}

PortOrError OpenDefaultPort(const std::string& name) {
  const std::optional<SystemPort> port = PortNamed(ListSystemPorts(), name);
  // Carries the name asked for; errors from Open carry the full name, which may be longer.
  if (!port) return {nullptr, kPortNotFound, name};
  return SystemPortOutput::Open(*port);
}

}  // namespace midi::output
