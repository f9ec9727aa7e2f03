// Any bytes as a data file, read line by line: no line holds a CR or an LF, and the lines
// with the line ends between them give back the file byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "runtime/runtime_failure.h"
#include "runtime/text_file.h"
#include "support/scratch_folder.h"

namespace {

using fuzzing::Require;

// The length of the line end at `at`: CR LF counts as one end of two bytes.
std::size_t LineEndAt(std::string_view bytes, std::size_t at) {
  const std::string_view rest = bytes.substr(at);
  if (rest.starts_with("\r\n")) return 2;
  return rest.starts_with('\r') || rest.starts_with('\n') ? 1 : 0;
}

bool ReadingOnFails(runtime::TextFile& file) {
  try {
    file.ReadLine();
  } catch (const runtime::RuntimeFailure& failure) {
    return failure.kind() == runtime::RuntimeFailure::Kind::ReadPastEnd;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testing_support::ScratchFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  runtime::TextFile file(folder.Write("lines.txt", bytes));
  std::size_t at = 0;
  while (!file.AtEnd()) {
    const std::string line = file.ReadLine();
    Require(line.find_first_of("\r\n") == std::string::npos, "a line holds no CR or LF");
    Require(bytes.substr(at, line.size()) == line, "a line is the file's next bytes");
    at += line.size();
    const std::size_t end = LineEndAt(bytes, at);
    Require(end > 0 || at == size, "a line stops only at a line end or at the end of the file");
    at += end;
  }
  Require(at == size, "the lines and their ends cover the whole file");
  Require(ReadingOnFails(file), "reading at the end is a read past the end");
  return 0;
}
