/*
 * Builds the run-time failures, pairing a kind that code can test with the message that
 * Dispatcher::Fail shows to the user.
 */
#include "runtime/runtime_failure.h"

namespace runtime {

RuntimeFailure::RuntimeFailure(Kind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind) {}

RuntimeFailure RuntimeFailure::Overflow() { return {Kind::Overflow, "溢出"}; }

RuntimeFailure RuntimeFailure::CannotOpenFile(const std::string& path, const std::string& reason) {
  return {Kind::CannotOpenFile, "无法打开文件 " + path + "（" + reason + "）"};
}

RuntimeFailure RuntimeFailure::ReadPastEnd(const std::string& path) {
  return {Kind::ReadPastEnd, "读取超出文件末尾：" + path};
}

RuntimeFailure RuntimeFailure::InvalidListIndex(int index) {
  return {Kind::InvalidListIndex, "列表中没有第 " + std::to_string(index) + " 项"};
}

// The range in the message is fixed text, while KeyRectangles::LookUp tests against Count(), so a
// change in the number of keys must be made here too.
RuntimeFailure RuntimeFailure::NoSuchKey(int keyIndex) {
  return {Kind::NoSuchKey, "琴键 " + std::to_string(keyIndex) + " 不存在（只有 0 到 64）"};
}

}  // namespace runtime
