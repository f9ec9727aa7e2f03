/*
 * Reads a file byte by byte through a one-byte lookahead and splits it into lines. AtEnd and the
 * CR LF test look at the next byte with Peek, and Get hands that same byte out, so nothing is lost
 * between calls.
 */
#include "runtime/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "runtime/runtime_failure.h"

namespace runtime {
namespace {

std::string ReasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "文件不存在";
    case EACCES:
      return "没有读取权限";
    case EISDIR:
      return "这是一个文件夹";
    default:
      return std::strerror(error);
  }
}

}  // namespace

TextFile::TextFile(const std::filesystem::path& path) : path_(path.string()) {
  file_.reset(std::fopen(path_.c_str(), "rb"));
  if (!file_) throw RuntimeFailure::CannotOpenFile(path_, ReasonFor(errno));
  struct stat info = {};
  // On Linux fopen can open a folder for reading and only the reads fail, so folders are turned
  // away here.
  if (fstat(fileno(file_.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    file_.reset();
    throw RuntimeFailure::CannotOpenFile(path_, ReasonFor(EISDIR));
  }
}

int TextFile::Peek() {
  // EOF is kept like a byte, since kNothingPeeked differs from it.
  if (peeked_ == kNothingPeeked) peeked_ = std::getc(file_.get());
  return peeked_;
}

int TextFile::Get() {
  const int next = Peek();
  peeked_ = kNothingPeeked;
  return next;
}

bool TextFile::AtEnd() { return Peek() == EOF; }

std::string TextFile::ReadLine() {
  if (AtEnd()) throw RuntimeFailure::ReadPastEnd(path_);
  std::string line;
  for (int c = Get(); c != EOF && c != '\n'; c = Get()) {
    if (c == '\r') {
      // The LF of a CR LF pair is taken too; left behind, it would read as an extra empty line.
      if (Peek() == '\n') Get();
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace runtime
