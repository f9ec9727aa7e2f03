/*
 * Lays out small folder trees on disk and checks which file FindSoundFont picks from the program's
 * folder and an ordered list of system places. Each row of the case table runs as its own test:
 * the fixture makes both folders, the body fills them, searches and compares paths. Teardown
 * deletes the tree, so no file of one case is left to sway the next.
 */
#include "midi/output/synth/soundfont_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SearchCase {
  const char* what;
  std::vector<std::string> besideProgram;  // files in the program's folder; "name/" is a folder
  std::vector<std::string> systemPlaces;   // under system/, in order; "-name" does not exist
  std::optional<std::string> expected;     // relative to the test's folder
};

// The first row creates b.sf2 before a.sf2, so picking by creation order would fail it.
std::vector<SearchCase> Cases() {
  return {
      {"the first by name beside the program wins",
       {"b.sf2", "a.sf2", "notes.txt"},
       {"gm.sf2"},
       "program/a.sf2"},
      {"the extension in any case", {"Piano.SF2"}, {"gm.sf2"}, "program/Piano.SF2"},
      {"a folder is not a SoundFont", {"folder.sf2/"}, {"gm.sf2"}, "system/gm.sf2"},
      {"the first system place that exists",
       {"notes.txt"},
       {"-gone.sf2", "second.sf2", "third.sf2"},
       "system/second.sf2"},
      {"none anywhere", {}, {"-gone.sf2"}, std::nullopt},
  };
}

void PrintTo(const SearchCase& search, std::ostream* out) { *out << search.what; }

class SoundFontSearchTest : public testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("virelo-soundfont-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "program");
    fs::create_directories(folder_ / "system");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Create(const fs::path& path) {
    if (path.string().ends_with('/')) {
      fs::create_directories(path);
    } else {
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the search.
      std::ofstream(path) << "RIFF";
    }
  }

  fs::path folder_;
};

TEST_P(SoundFontSearchTest, FindsTheSoundFontToPlay) {
  const SearchCase& search = GetParam();
  for (const std::string& name : search.besideProgram) Create(folder_ / "program" / name);
  std::vector<std::string> places;
  for (const std::string& name : search.systemPlaces) {
    const bool exists = !name.starts_with('-');
    // "-gone.sf2" becomes system/gone.sf2, which is passed to the search but never created.
    places.push_back((folder_ / "system" / name.substr(exists ? 0 : 1)).string());
    if (exists) Create(places.back());
  }
  // The views point into the strings of places, so they are made only after the last push_back,
  // which could move them.
  const std::vector<std::string_view> placeViews(places.begin(), places.end());

  const std::optional<fs::path> found =
      midi::output::FindSoundFont(folder_ / "program", placeViews);

  const std::optional<fs::path> expected =
      search.expected ? std::optional(folder_ / *search.expected) : std::nullopt;
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontSearchTest, testing::ValuesIn(Cases()));

}  // namespace
