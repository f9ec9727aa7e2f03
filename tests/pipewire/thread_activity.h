#pragma once

#include <cstdint>
#include <set>

namespace testing_support {

// The ids of this process's threads now.
std::set<int> ThreadIds();

// How often the threads have been switched out so far, voluntarily or not, added up: a
// thread that renders sound a period at a time is switched out at least once a period, one
// that sleeps not at all. A thread that has ended counts nothing.
uint64_t ContextSwitches(const std::set<int>& threads);

}  // namespace testing_support
