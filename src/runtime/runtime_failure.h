#pragma once

#include <stdexcept>
#include <string>

namespace runtime {

// A failure the program has no handler of its own for: it ends the event that raised it,
// and the top of event dispatch shows its message and ends the program.
class RuntimeFailure : public std::runtime_error {
 public:
  enum class Kind {
    Overflow,          // a 16- or 32-bit sum, product or narrowing left its range
    CannotOpenFile,    // a data file is missing or unreadable
    ReadPastEnd,       // a line was read at the end of a file
    InvalidListIndex,  // a list entry beyond the last was selected
    NoSuchKey,         // a key rectangle outside 0 to 64 was looked up
  };

  RuntimeFailure(Kind kind, const std::string& message);

  [[nodiscard]] Kind kind() const { return kind_; }

  static RuntimeFailure Overflow();
  static RuntimeFailure CannotOpenFile(const std::string& path, const std::string& reason);
  static RuntimeFailure ReadPastEnd(const std::string& path);
  static RuntimeFailure InvalidListIndex(int index);
  static RuntimeFailure NoSuchKey(int keyIndex);

 private:
  Kind kind_;
};

}  // namespace runtime
