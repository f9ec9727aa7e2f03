#pragma once

#include <chrono>
#include <vector>

#include "midi/output/ports/port_list.h"

namespace midi::output {

// What `list` finds on the JACK server, asked on a thread of its own, so that a server that
// is stopped or hangs holds that thread and never the caller: past `limit` the caller gets
// no ports, and the thread finishes on its own once the server answers or goes. Behind a
// join that is held (JackHeld), or while an asking thread is, the answer is no ports at once.
std::vector<SystemPort> AskJack(std::vector<SystemPort> (*list)(), std::chrono::milliseconds limit);

}  // namespace midi::output
