#include "midi/output/ports/jack_asking.h"

#include <atomic>

namespace midi::output::jack_asking {
namespace {

std::atomic<bool> asking{false};  // an asking thread runs

}  // namespace

bool Begin() { return !asking.exchange(true); }

void End() { asking = false; }

}  // namespace midi::output::jack_asking
