// Any text as a step of the tune: it reads as a number or as an overflow and as nothing
// else, the same each time, and only a number of at least 32767 can overflow.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/require.h"
#include "runtime/runtime_failure.h"
#include "runtime/step_number.h"

namespace {

using fuzzing::Require;

std::optional<int16_t> Read(std::string_view text) {
  try {
    return runtime::ReadRoundedNumber(text);
  } catch (const runtime::RuntimeFailure& failure) {
    Require(failure.kind() == runtime::RuntimeFailure::Kind::Overflow,
            "a step reads as a number or as an overflow");
    return std::nullopt;
  }
}

// An overflow needs a whole part of five digits or more that does not start with 0; the
// whole part lies before the first point wherever the number stops.
bool MayOverflow(std::string_view text) {
  const std::string_view whole = text.substr(0, text.find('.'));
  const auto first = whole.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const std::string_view significant = whole.substr(first);
  return std::count_if(significant.begin(), significant.end(),
                       [](char c) { return c >= '0' && c <= '9'; }) >= 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int16_t> first = Read(text);
  Require(Read(text) == first, "the same text reads the same twice");
  Require(first.has_value() || MayOverflow(text), "only a number of at least 32767 overflows");
  return 0;
}
