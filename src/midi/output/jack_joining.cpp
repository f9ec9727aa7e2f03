#include "midi/output/jack_joining.h"

#include <atomic>
#include <mutex>

namespace midi::output {
namespace {

std::atomic<int> joining{0};       // joins under way
std::atomic<bool> givenUp{false};  // a caller gave up on one of them

void QuietJack() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char* /*message*/) {});
    jack_set_info_function([](const char* /*message*/) {});
  });
}

}  // namespace

jack_client_t* JoinJack(const char* clientName, jack_status_t* status) {
  QuietJack();
  ++joining;
  jack_client_t* client = jack_client_open(clientName, JackNoStartServer, status);
  if (--joining == 0) givenUp = false;
  return client;
}

void GiveUpOnJack() {
  if (joining.load() > 0) givenUp = true;
}

bool JackHeld() { return givenUp.load() && joining.load() > 0; }

}  // namespace midi::output
