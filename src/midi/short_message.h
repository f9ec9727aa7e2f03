#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace midi {

// The bytes of a packed short message that go on the wire: status, data1 and data2 for
// note-off, note-on, key pressure, control change and pitch bend; status and data1 for
// program change and channel pressure. Anything that is not a channel voice message has
// no bytes (size 0).
struct WireBytes {
  std::array<uint8_t, 3> bytes{};
  std::size_t size = 0;
};

constexpr WireBytes ToWireBytes(uint32_t message) {
  const auto status = static_cast<uint8_t>(message & 0xFF);
  const auto data1 = static_cast<uint8_t>((message >> 8) & 0xFF);
  const auto data2 = static_cast<uint8_t>((message >> 16) & 0xFF);
  const uint8_t kind = status & 0xF0;
  if (kind < 0x80 || kind == 0xF0) return {};
  if (kind == 0xC0 || kind == 0xD0) return {{status, data1, 0}, 2};
  return {{status, data1, data2}, 3};
}

}  // namespace midi
