#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "midi/output/jack_joining.h"

namespace midi::output {

// What work on a JACK server calls once the server has let it join.
using Answered = std::function<void()>;

namespace jack_asking {

// One asking thread at a time in the process: behind one that a server holds, any other
// would be held too. Begin is false while one is; Run ends it.
bool Begin();
void End();

template <typename Result>
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool done = false;
  std::optional<Result> result;
  std::exception_ptr failure;
};

template <typename Result>
void Run(const std::function<Result(const Answered&)>& work, Exchange<Result>& exchange) {
  const Answered answered = [&exchange] {
    {
      const std::lock_guard lock(exchange.mutex);
      exchange.answered = true;
    }
    exchange.changed.notify_all();
  };
  std::optional<Result> result;
  std::exception_ptr failure;
  try {
    result.emplace(work(answered));
  } catch (...) {
    failure = std::current_exception();
  }
  End();  // before the answer is out, so that a caller may ask again as soon as it has it
  {
    const std::lock_guard lock(exchange.mutex);
    exchange.result = std::move(result);
    exchange.failure = failure;
    exchange.done = true;
  }
  exchange.changed.notify_all();
}

}  // namespace jack_asking

// Work that joins the JACK server, done on a thread of its own, so that a server that is
// stopped or hangs holds that thread and never the caller. The server has `answerLimit` to
// let the work join it; then the work has `workLimit` for the rest, since on a loaded
// machine a server that answers still takes a while. Past either the caller gets nothing,
// and the thread finishes on its own once the server answers or goes, and drops what it
// made. Behind a join that is held (JackHeld), or while another asking thread is, the
// answer is nothing, at once.
template <typename Result>
std::optional<Result> AskJack(std::function<Result(const Answered&)> work,
                              std::chrono::milliseconds answerLimit,
                              std::chrono::milliseconds workLimit) {
  if (JackHeld() || !jack_asking::Begin()) return std::nullopt;
  auto exchange = std::make_shared<jack_asking::Exchange<Result>>();
  try {
    std::thread([work = std::move(work), exchange] { jack_asking::Run(work, *exchange); }).detach();
  } catch (const std::system_error&) {  // no thread to be had
    jack_asking::End();
    return std::nullopt;
  }
  std::unique_lock lock(exchange->mutex);
  if (!exchange->changed.wait_for(lock, answerLimit,
                                  [&] { return exchange->answered || exchange->done; })) {
    GiveUpOnJack();
    return std::nullopt;
  }
  if (!exchange->changed.wait_for(lock, workLimit, [&] { return exchange->done; }))
    return std::nullopt;
  if (exchange->failure) std::rethrow_exception(exchange->failure);
  return std::move(exchange->result);
}

}  // namespace midi::output
