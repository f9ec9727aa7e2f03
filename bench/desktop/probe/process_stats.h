#pragma once

#include <sys/types.h>

#include <map>
#include <vector>

// What the kernel counts for a running program, from /proc.
long PeakResidentKiB(pid_t pid);  // VmHWM

// The time each thread of some processes has run so far, to the nanosecond (schedstat):
// /proc's utime and stime come in clock ticks of 10 ms, as coarse as the differences that
// ten seconds of a held note show.
class ThreadTimes {
 public:
  explicit ThreadTimes(const std::vector<pid_t>& processes);

  // The CPU the threads used from `before` to now, in ms. A thread that ended in between
  // took its time with it; Gone() counts those.
  double MsSince(const ThreadTimes& before) const;
  int Gone(const ThreadTimes& before) const;

 private:
  std::map<pid_t, long long> ns_;  // by thread id
};
