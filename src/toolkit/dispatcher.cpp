#include "toolkit/dispatcher.h"

#include <string>

namespace toolkit {

namespace {
constexpr int kFailureStatus = 1;
}

void Dispatcher::EndProgram(int status) {
  if (ended_) return;
  ended_ = true;
  process_.End(status);
}

void Dispatcher::Fail(const runtime::RuntimeFailure& failure) {
  ended_ = true;  // nothing may run while the message is up, nor after it
  box_.Show(std::string("运行时错误：") + failure.what() + "。程序将退出。");
  process_.End(kFailureStatus);
}

}  // namespace toolkit
