#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace midi::output {

// While one lives, whatever the process writes to file descriptor 2 goes to /dev/null.
//
// Probing a MIDI or audio system that is not there makes the libraries underneath talk:
// libasound prints "ALSA lib seq_hw.c ... failed", libjack prints "Cannot connect to server
// socket", and RtMidi prints its warning before we can install an error callback (it can
// only be set on an object that has been constructed). None of them offers one switch to
// turn that off, so the probe points stderr away for its few milliseconds. Messages that
// other threads write in that window are lost as well; probes are kept short for that.
class SilencedStderr {
 public:
  SilencedStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    if (saved_ < 0) return;  // without a copy stderr could not be given back, so leave it
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0) return;
    dup2(sink, STDERR_FILENO);
    close(sink);
  }
  ~SilencedStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;

 private:
  int saved_;
};

}  // namespace midi::output
