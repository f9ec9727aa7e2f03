/*
 * Checks which default MIDI port is chosen when the environment and the settings file may each
 * name one or not. The suite points the configuration directory at a temporary folder once; each
 * case then sets or clears the variable, writes or removes the file and compares the answer. The
 * folder must be in place before settings are first read.
 */
#include "midi/output/ports/default_route.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RouteCase {
  const char* what;
  const char* environment;  // VIRELO_MIDI_PORT; nullptr: not set
  const char* stored;       // midi/defaultPort in Virelo.conf; nullptr: no file
  std::optional<std::string> expected;
};

void PrintTo(const RouteCase& route, std::ostream* out) { *out << route.what; }

std::vector<RouteCase> Cases() {
  return {
      {"the environment comes first", "from-environment:in", "stored:in", "from-environment:in"},
      {"an empty environment leaves it to the settings", "", "stored-a:in", "stored-a:in"},
      {"without the environment, the settings", nullptr, "stored-bb:in", "stored-bb:in"},
      {"an empty setting is none", nullptr, "", std::nullopt},
      {"neither is set", nullptr, nullptr, std::nullopt},
  };
}

class DefaultRouteTest : public testing::TestWithParam<RouteCase> {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps runs at the same time out of each other's folder.
    config_ = fs::temp_directory_path() / ("virelo-config-" + std::to_string(getpid()));
    fs::create_directories(config_ / "Virelo");
    // Qt finds ~/.config through this variable, and reads it once, before settings are used.
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(config_); }

  static void Store(const char* port) {
    const fs::path file = config_ / "Virelo" / "Virelo.conf";
    // Removing first clears what the previous case stored, and a file that is not there is no
    // error. An empty string still writes the key, with nothing after the equals sign.
    fs::remove(file);
    if (port != nullptr) std::ofstream(file) << "[midi]\ndefaultPort=" << port << "\n";
  }

  static void SetEnvironment(const char* port) {
    if (port != nullptr) {
      setenv("VIRELO_MIDI_PORT", port, 1);
    } else {
      unsetenv("VIRELO_MIDI_PORT");
    }
  }

  static inline fs::path config_;
};

TEST_P(DefaultRouteTest, ReadsTheEnvironmentThenTheSettings) {
  SetEnvironment(GetParam().environment);
  Store(GetParam().stored);
  EXPECT_EQ(midi::output::DefaultPortSetting(), GetParam().expected);
  unsetenv("VIRELO_MIDI_PORT");
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultRouteTest, testing::ValuesIn(Cases()));

}  // namespace
