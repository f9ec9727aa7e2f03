#pragma once

#include <jack/jack.h>

namespace midi::output {

// Every JACK client of ours joins its server through JoinJack. libjack joins one client at
// a time in a process, so a join that a stopped or hung server holds keeps every later one
// waiting behind it, whoever makes it. Once a caller has given up waiting for a join
// (GiveUpOnJack), later callers learn from JackHeld that waiting is no use until that join
// returns, which it does as soon as the server answers or goes.
//
// libjack's messages are dropped for the whole process: it writes every failed try to join
// a server to stderr, five lines a try, and leaving a server that has gone makes it
// complain again. Our streams and ports say in their own words what happened.
jack_client_t* JoinJack(const char* clientName, jack_status_t* status);
void GiveUpOnJack();
bool JackHeld();

}  // namespace midi::output
