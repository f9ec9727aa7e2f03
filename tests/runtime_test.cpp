/*
 * Tests the runtime helpers: integer arithmetic that reports overflow, reading a rounded number
 * from the start of a text, trimming spaces, and reading a text file by lines. Failures arrive as
 * RuntimeFailure with a kind, and Overflows turns the overflow kind into a bool so that a case
 * fits on one line. The file tests write their bytes to a single temporary path, which TearDown
 * removes after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/checked_int.h"
#include "runtime/runtime_failure.h"
#include "runtime/step_number.h"
#include "runtime/text_file.h"

using runtime::RuntimeFailure;

namespace {

// False both when nothing is thrown and when the failure is of another kind. An exception of
// another type passes through to the test.
bool Overflows(auto&& operation) {
  try {
    operation();
  } catch (const RuntimeFailure& failure) {
    return failure.kind() == RuntimeFailure::Kind::Overflow;
  }
  return false;
}

TEST(CheckedIntTest, ArithmeticOverflowIsARuntimeFailure) {
  // 127 * 256 is 32512 and fits in 16 bits; 128 * 256 is 32768, one above the largest value.
  EXPECT_EQ(runtime::Mul16(127, 256), 32512);
  EXPECT_TRUE(Overflows([] { runtime::Mul16(128, 256); }));
  EXPECT_TRUE(Overflows([] { runtime::Add16(32767, 1); }));
  EXPECT_TRUE(Overflows([] { runtime::Sub16(-32768, 1); }));
  EXPECT_TRUE(Overflows([] { runtime::Add32(0x7FFFFFFF, 1); }));
  EXPECT_EQ(runtime::NarrowResult(0xFFFFFFFF), -1);
  EXPECT_TRUE(Overflows([] { runtime::NarrowResult(40000); }));
  EXPECT_EQ(runtime::Widen32(-1), 0xFFFFFFFFu);
}

struct NumberCase {
  std::string text;
  int16_t value;
};

// GoogleTest calls this to show a parameter. The cut at 20 characters is for TooSmallForADouble,
// whose text has 403.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text.substr(0, 20) << '"'; }

class ReadRoundedNumberTest : public testing::TestWithParam<NumberCase> {};

// Closer to 0 than a double can hold: it still rounds to 0.
std::string TooSmallForADouble() { return "0." + std::string(400, '0') + "1"; }

TEST_P(ReadRoundedNumberTest, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(runtime::ReadRoundedNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14. Spaces, tabs and line ends are
// skipped even between digits, so "3\n4" is 34. Reading stops at the first character that cannot
// continue the number ("1e3" is 1), and no digits at all gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadRoundedNumberTest,
    testing::Values(NumberCase{"12", 12}, NumberCase{"1 2", 12}, NumberCase{"24 apples", 24},
                    NumberCase{"", 0}, NumberCase{"apples", 0}, NumberCase{"\t -7", -7},
                    NumberCase{"+5", 5}, NumberCase{"- 5", -5}, NumberCase{"12.5", 12},
                    NumberCase{"13.5", 14}, NumberCase{"-6.5", -6}, NumberCase{"99.5", 100},
                    NumberCase{"99.4", 99}, NumberCase{".5", 0}, NumberCase{"1e3", 1},
                    NumberCase{"&H10", 0}, NumberCase{"3\n4", 34}, NumberCase{"-", 0},
                    NumberCase{"32767.4", 32767}, NumberCase{"-32768", -32768},
                    NumberCase{"7.2.9", 7}, NumberCase{TooSmallForADouble(), 0}));

TEST(ReadRoundedNumberOverflowTest, OutsideSixteenBitsIsAnOverflow) {
  // 32767.5 rounds to 32768 and overflows, while 32767.4 in the cases above still rounds to 32767.
  for (const char* text : {"40000", "32767.5", "-32769", "99999999999999999999999"}) {
    EXPECT_TRUE(Overflows([text] { runtime::ReadRoundedNumber(text); })) << text;
  }
}

TEST(TrimSpacesTest, RemovesSpacesButNotTabs) {
  EXPECT_EQ(runtime::TrimSpaces("  End  "), "End");
  EXPECT_EQ(runtime::TrimSpaces("End\t"), "End\t");
  EXPECT_EQ(runtime::TrimSpaces("   "), "");
}

class TextFileTest : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& bytes) {
    // Binary mode keeps \r and \n as given. The temporary stream closes at the end of this
    // statement, so the bytes are written before a reader opens the path.
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_;
  }
  std::vector<std::string> Lines(const std::string& bytes) {
    runtime::TextFile file(Write(bytes));
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
    return lines;
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // The process id keeps test programs that run at the same time off each other's file.
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("virelo-text-" + std::to_string(getpid()));
};

TEST_F(TextFileTest, LineEnds) {
  using Lines = std::vector<std::string>;
  // The local alias hides the method of the same name, hence this->. A line end at the very end of
  // the file starts no further line.
  EXPECT_EQ(this->Lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(this->Lines("a\r\nb\r\n\r\n"), (Lines{"a", "b", ""}));
  EXPECT_EQ(this->Lines("a\rb"), (Lines{"a", "b"}));
  EXPECT_EQ(this->Lines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(this->Lines("a\r\n\r\nc"), (Lines{"a", "", "c"}));
  // \r\n is one line end, but \n\r is two, with an empty line between them.
  EXPECT_EQ(this->Lines("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(this->Lines(""), Lines{});
}

TEST_F(TextFileTest, ReadingAtTheEndIsARuntimeFailure) {
  runtime::TextFile file(Write("only\r\n"));
  file.ReadLine();
  try {
    file.ReadLine();
    FAIL() << "read past the end";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.kind(), RuntimeFailure::Kind::ReadPastEnd);
  }
}

TEST_F(TextFileTest, AMissingFileNamesItsPathAndReason) {
  try {
    runtime::TextFile file(path_);
    FAIL() << "opened a missing file";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.kind(), RuntimeFailure::Kind::CannotOpenFile);
    EXPECT_NE(std::string(failure.what()).find(path_.string()), std::string::npos);
    EXPECT_NE(std::string(failure.what()).find("文件不存在"), std::string::npos);
  }
  // A folder exists but cannot be read as a text file, so it has to fail as well.
  EXPECT_THROW(runtime::TextFile{std::filesystem::temp_directory_path()}, RuntimeFailure);
}

}  // namespace
