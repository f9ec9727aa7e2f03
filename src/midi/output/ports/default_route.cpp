#include "midi/output/ports/default_route.h"

#include <QSettings>
#include <cstdlib>

namespace midi::output {

std::optional<std::string> DefaultPortSetting() {
  const char* fromEnvironment = std::getenv("VIRELO_MIDI_PORT");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  const QString fromSettings = QSettings("Virelo", "Virelo").value("midi/defaultPort").toString();
  if (fromSettings.isEmpty()) return std::nullopt;
  return fromSettings.toStdString();
}

}  // namespace midi::output
