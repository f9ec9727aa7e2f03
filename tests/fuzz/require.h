#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// Checks a property every input must keep. A broken one aborts, which libFuzzer reports as
// a crash and keeps the input for; the corpus runner fails its test the same way.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  static_cast<void>(std::fprintf(stderr, "broken property: %s\n", property));
  std::abort();
}

}  // namespace fuzzing
