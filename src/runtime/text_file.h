#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace runtime {

// A text file read line by line, as the data files are read.
//
// A line ends with CR LF, with CR alone, or with LF alone: files saved on this platform end
// their lines with a line feed, and reading those as one long line would be of no use to
// anyone. A line end just before the end of the file adds no further line.
class TextFile {
 public:
  // Opens the file for reading; a missing or unreadable file is a run-time failure that
  // names the path and the reason.
  explicit TextFile(const std::filesystem::path& path);

  [[nodiscard]] bool AtEnd();
  // Reads the next line without its line end; reading at the end is a run-time failure.
  std::string ReadLine();
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  // The next byte without taking it, and taking it.
  int Peek();
  int Get();

  struct Closer {
    // A file opened for reading has nothing to flush, so closing it cannot lose anything.
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
  };
  static constexpr int kNothingPeeked = -2;  // EOF is -1

  std::unique_ptr<std::FILE, Closer> file_;
  std::string path_;
  int peeked_ = kNothingPeeked;
};

}  // namespace runtime
