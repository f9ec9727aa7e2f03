#include "midi/output/silenced_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace midi::output {
namespace {

// The process's one stderr, shared by every probe that lives.
std::mutex mutex;
int silencers = 0;
int saved = -1;  // the real stderr while it is away; -1 where it could not be kept

}  // namespace

SilencedStderr::SilencedStderr() {
  const std::lock_guard lock(mutex);
  if (silencers++ > 0) return;
  saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0) return;  // without a copy stderr could not be given back, so leave it
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0) return;
  dup2(sink, STDERR_FILENO);
  close(sink);
}

SilencedStderr::~SilencedStderr() {
  const std::lock_guard lock(mutex);
  if (--silencers > 0 || saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
  saved = -1;
}

}  // namespace midi::output
