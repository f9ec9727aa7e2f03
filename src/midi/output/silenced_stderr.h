#pragma once

namespace midi::output {

// While one lives, whatever the process writes to file descriptor 2 goes to /dev/null.
//
// Probing a MIDI or audio system that is not there makes the libraries underneath talk:
// libasound prints "ALSA lib seq_hw.c ... failed", libjack prints "Cannot connect to server
// socket", and RtMidi prints its warning before we can install an error callback (it can
// only be set on an object that has been constructed). None of them offers one switch to
// turn that off, so the probe points stderr away for its few milliseconds. Messages that
// other threads write in that window are lost as well; probes are kept short for that.
//
// Probes on several threads may overlap and end in any order: stderr goes away with the
// first of them and comes back with the last, never left pointing at /dev/null.
class SilencedStderr {
 public:
  SilencedStderr();
  ~SilencedStderr();
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;
};

}  // namespace midi::output
