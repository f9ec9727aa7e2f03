#include "runtime/step_number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "runtime/checked_int.h"

namespace runtime {
namespace {

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

struct Number {
  bool negative = false;
  std::string digits;  // digits with at most one ".", the skipped characters left out
  bool hasDigit = false;
};

Number ScanNumber(std::string_view text) {
  Number number;
  bool signSeen = false;
  bool pointSeen = false;
  for (const char c : text) {
    if (Skipped(c)) continue;
    if ((c == '+' || c == '-') && !signSeen && number.digits.empty()) {
      signSeen = true;
      number.negative = c == '-';
      continue;
    }
    if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else if (Digit(c)) {
      number.hasDigit = true;
    } else {
      break;
    }
    number.digits.push_back(c);
  }
  return number;
}

bool WholePartAboveZero(std::string_view digits) {
  return digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

int16_t ReadRoundedNumber(std::string_view text) {
  const Number number = ScanNumber(text);
  if (!number.hasDigit) return 0;
  // from_chars reads "." whatever the locale says, unlike strtod.
  double value = 0;
  const char* end = number.digits.data() + number.digits.size();
  const std::errc error = std::from_chars(number.digits.data(), end, value).ec;
  // Out of range is also its answer for a number too close to 0 for a double, such as "0."
  // and 400 zeros and a 1; only a whole part above 0 can be too large, and anything smaller
  // rounds to 0.
  if (error == std::errc::result_out_of_range && !WholePartAboveZero(number.digits)) return 0;
  if (error != std::errc()) throw RuntimeFailure::Overflow();
  // nearbyint rounds in the default mode: to nearest, halves to even.
  const double rounded = std::nearbyint(number.negative ? -value : value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RuntimeFailure::Overflow();
  return static_cast<int16_t>(rounded);
}

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace runtime
