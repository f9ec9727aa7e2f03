// The data files shipped beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/step_number.h"
#include "runtime/text_file.h"

namespace {

std::filesystem::path Data() { return VIRELO_DATA_DIR; }

// Binary mode keeps CR and LF as stored, which the line-end count relies on; a file that cannot be
// opened gives an empty string.
std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ShippedDataTest, TheInstrumentListNamesThe128ProgramsOneALineWithCrLf) {
  const std::string bytes = Bytes(Data() / "genmidi.txt");
  std::size_t lineEnds = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++lineEnds;
  }
  EXPECT_EQ(lineEnds, 128u);
  runtime::TextFile file(Data() / "genmidi.txt");
  int entries = 0;
  // Both counts are needed: 128 pairs and 128 lines read together mean that no text follows the
  // last CR LF and no lone line end splits a line.
  for (; !file.AtEnd(); ++entries) EXPECT_FALSE(file.ReadLine().empty());
  EXPECT_EQ(entries, 128);
}

TEST(ShippedDataTest, TheTuneLastsHalfAMinuteAndEveryStepIsInRange) {
  runtime::TextFile file(Data() / "haap.txt");
  int steps = 0;
  int sounding = 0;
  bool ended = false;
  while (!ended && !file.AtEnd()) {
    const std::string line = file.ReadLine();
    if (runtime::TrimSpaces(line) == "End") {
      ended = true;
      break;
    }
    ++steps;
    const int value = runtime::ReadRoundedNumber(runtime::TrimSpaces(line));
    // Values from 100 up take time as a step but are left out of the range check and the sounding
    // count.
    if (value >= 100) continue;
    ++sounding;
    EXPECT_TRUE(value >= -7 && value <= 33) << "step " << steps << ": " << line;
  }
  EXPECT_TRUE(ended) << "no line End before the end of the file";
  // At 150 ms a step, 30000 ms needs at least 200 steps; the End line is not counted.
  EXPECT_GE(steps * 150, 30000) << "shorter than 30 s";
  EXPECT_GT(sounding, 30);
}

}  // namespace
