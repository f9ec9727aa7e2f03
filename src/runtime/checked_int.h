#pragma once

#include <cstdint>
#include <limits>

#include "runtime/runtime_failure.h"

// The program's numbers are 16-bit signed integers (32-bit where a platform value needs it).
// Every sum, difference, product and narrowing is checked: leaving the range is a run-time
// failure, never a silent wrap.
namespace runtime {

constexpr int16_t True = -1;
constexpr int16_t False = 0;

template <typename T>
T CheckedAdd(T a, T b) {
  T result;
  if (__builtin_add_overflow(a, b, &result)) throw RuntimeFailure::Overflow();
  return result;
}

template <typename T>
T CheckedSub(T a, T b) {
  T result;
  if (__builtin_sub_overflow(a, b, &result)) throw RuntimeFailure::Overflow();
  return result;
}

template <typename T>
T CheckedMul(T a, T b) {
  T result;
  if (__builtin_mul_overflow(a, b, &result)) throw RuntimeFailure::Overflow();
  return result;
}

inline int16_t Add16(int16_t a, int16_t b) { return CheckedAdd(a, b); }
inline int16_t Sub16(int16_t a, int16_t b) { return CheckedSub(a, b); }
inline int16_t Mul16(int16_t a, int16_t b) { return CheckedMul(a, b); }
inline int32_t Add32(int32_t a, int32_t b) { return CheckedAdd(a, b); }
inline int32_t Mul32(int32_t a, int32_t b) { return CheckedMul(a, b); }

// Narrows a signed value to 16 bits; a value outside -32768..32767 is an overflow.
inline int16_t Narrow16(int64_t value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw RuntimeFailure::Overflow();
  return static_cast<int16_t>(value);
}

// A platform's 32-bit answer is read as a signed number before it is narrowed to 16 bits.
inline int16_t NarrowResult(uint32_t platformValue) {
  return Narrow16(static_cast<int64_t>(static_cast<int32_t>(platformValue)));
}

// Widens with the sign, so -1 reaches a 32-bit platform argument with all bits set.
inline uint32_t Widen32(int16_t value) {
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace runtime
