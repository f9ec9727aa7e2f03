// Any bytes as the instrument list, loaded by the real window at start-up: a list without
// a line ends the program with the one box of its run-time failure; any other list starts
// the program without a box and offers one instrument a line, the first one chosen.
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "fuzz/window_harness.h"
#include "support/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzing::Require;
  static const testing_support::ScratchFolder folder;
  const auto list =
      folder.Write("genmidi.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t lines = fuzzing::CountLines(list);
  fuzzing::FuzzedWindow window(folder.Path());
  if (lines == 0) {
    Require(window.process.endStatus == 1, "an empty list ends the program");
    Require(window.box.prompts.size() == 1, "an empty list shows one box");
    return 0;
  }
  Require(!window.process.endStatus.has_value(), "a list with a line starts the program");
  Require(window.box.prompts.empty(), "a list with a line shows no box");
  Require(static_cast<std::size_t>(window.form().ComSounds->count()) == lines,
          "the list offers one instrument a line");
  Require(window.form().ComSounds->ListIndex() == 0, "the first instrument is chosen");
  return 0;
}
