#include "midi/output/ports/jack_port_asking.h"

#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "midi/output/jack_joining.h"

namespace midi::output {
namespace {

// True while an asking thread waits on the server.
std::atomic<bool> asking{false};

}  // namespace

std::vector<SystemPort> AskJack(std::vector<SystemPort> (*list)(),
                                std::chrono::milliseconds limit) {
  if (JackHeld() || asking.exchange(true)) return {};
  auto answer = std::make_shared<std::promise<std::vector<SystemPort>>>();
  std::future<std::vector<SystemPort>> ports = answer->get_future();
  try {
    std::thread([list, answer] {
      try {
        answer->set_value(list());
      } catch (...) {
        answer->set_exception(std::current_exception());  // for the caller, if it still waits
      }
      asking = false;
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had: no JACK ports either
    asking = false;
    return {};
  }
  if (ports.wait_for(limit) != std::future_status::ready) {
    GiveUpOnJack();
    return {};
  }
  return ports.get();
}

}  // namespace midi::output
