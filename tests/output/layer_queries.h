#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "midi/output_layer.h"
#include "midi/result_codes.h"

namespace testing_support {

// A program folder with nothing in it, so the layer finds the system's SoundFont.
constexpr const char* kProgramFolder = "/nonexistent/virelo";

// The text the layer gives for `code`.
inline std::string ErrorText(midi::OutputLayer& layer, uint32_t code) {
  std::array<char, 128> text{};
  layer.GetErrorText(code, text.data(), text.size());
  return text.data();
}

// The product name of a device, or nothing when its capability query fails.
inline std::optional<std::string> ProductName(midi::OutputLayer& layer, uint32_t deviceId) {
  midi::MidiOutCaps caps{};
  if (layer.GetDevCaps(deviceId, &caps, sizeof caps) != 0) return std::nullopt;
  return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

// `name` as the device list shows it: cut to the product-name field.
inline std::string ListedName(const std::string& name) {
  return std::string(midi::CutAtCharacter(name, sizeof midi::MidiOutCaps::szPname - 1));
}

// The id under which the layer lists a device called `name`.
inline std::optional<uint32_t> DeviceNamed(midi::OutputLayer& layer, const std::string& name) {
  const uint32_t count = layer.GetNumDevs();
  for (uint32_t id = 0; id < count; ++id) {
    if (ProductName(layer, id) == ListedName(name)) return id;
  }
  return std::nullopt;
}

}  // namespace testing_support
