#pragma once

#include <sys/types.h>

// What the kernel counts for a running program, from /proc.
long PeakResidentKiB(pid_t pid);  // VmHWM
double CpuMs(pid_t pid);          // utime + stime of all its threads
