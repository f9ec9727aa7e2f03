#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace midi {

// Result codes of the output layer. The platform's well-known codes keep their numbers;
// Virelo's own follow them.
enum ResultCode : uint32_t {
  kNoError = 0,
  kUnspecifiedError = 1,
  kBadDeviceId = 2,
  kAllocated = 4,
  kInvalidHandle = 5,
  kNoDriver = 6,
  kNoMemory = 7,
  kBadErrorNumber = 9,
  kInvalidParameter = 11,
  kNotReady = 67,
  kNoSoundFont = 100,
  kNoAudioOutput = 101,
  kPortGone = 102,
  kPortNotFound = 103,
};

// The text of a code, or nothing for a code without one.
std::optional<std::string_view> ResultText(uint32_t code);

// The text of a code about the port called `port`: where the code's text names a port and
// `port` is not empty, the name follows it. Nothing for a code without a text.
std::optional<std::string> ResultTextAbout(uint32_t code, std::string_view port);

// Copies `text` into a buffer of `size` bytes as a NUL-ended string, cut at a UTF-8
// character boundary when it does not fit.
void CopyText(std::string_view text, char* buffer, uint32_t size);

// The longest prefix of `text` that fits in `bytes` bytes without splitting a UTF-8
// character.
std::string_view CutAtCharacter(std::string_view text, std::size_t bytes);

}  // namespace midi
