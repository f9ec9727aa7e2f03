/*
 * Picks the SoundFont file to play by looking first in the program's own folder, then through a
 * list of fixed paths in order. Files are judged by type and name only, and their contents are not
 * read. The file system calls report through error codes, so a missing folder or path counts as
 * nothing found and the search goes on.
 */
#include "midi/output/synth/soundfont_search.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <vector>

namespace midi::output {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kSystemSoundFonts{
    "/usr/share/sounds/sf2/default-GM.sf2",  // Debian, Ubuntu: the alternative chosen
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",  // Debian's fluid-soundfont-gm
    "/usr/share/sounds/sf2/TimGM6mb.sf2",    // Debian's timgm6mb-soundfont
    "/usr/share/soundfonts/default.sf2",     // Fedora: the default it links to
    "/usr/share/soundfonts/FluidR3_GM.sf2",  // Fedora's fluid-soundfont-gm, Arch's soundfont-fluid
    "/usr/share/sounds/sf2/FluidR3_GS.sf2",  // Debian's fluid-soundfont-gs, a superset of GM
};

bool IsSoundFont(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return false;
  std::string extension = entry.path().extension().string();
  // The parameter is unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold. A file ending in .SF2 passes too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".sf2";
}

std::optional<fs::path> FirstBesideProgram(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> found;
  // A folder that does not open skips the loop; an error on the way ends it, and the files found
  // so far still count.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (IsSoundFont(*it)) found.push_back(it->path());
  }
  if (found.empty()) return std::nullopt;
  // Directories are listed in no fixed order, so taking the smallest path keeps the choice the
  // same from run to run.
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

std::span<const std::string_view> SystemSoundFonts() { return kSystemSoundFonts; }

std::optional<fs::path> FindSoundFont(const fs::path& programFolder,
                                      std::span<const std::string_view> systemPlaces) {
  if (auto beside = FirstBesideProgram(programFolder)) return beside;
  for (const std::string_view place : systemPlaces) {
    std::error_code error;
    if (fs::is_regular_file(place, error)) return fs::path(place);
  }
  return std::nullopt;
}

}  // namespace midi::output
