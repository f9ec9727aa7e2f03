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

// How often the threads have gone to sleep so far, added up: the switches a thread asks for
// itself, without those a loaded machine forces on it by taking its processor away.
uint64_t Wakes(const std::set<int>& threads);

}  // namespace testing_support
