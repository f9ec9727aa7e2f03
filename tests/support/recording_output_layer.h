#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "midi/output_layer.h"

namespace testing_support {

// An output layer for tests: a configurable set of devices, a log of every call, and a
// chosen failure code for any operation.
class RecordingOutputLayer : public midi::OutputLayer {
 public:
  struct Device {
    std::string name;
    bool describes = true;  // false: its capability query fails
  };

  // What each operation answers; 0 is success.
  struct Failures {
    uint32_t caps = 0;
    uint32_t open = 0;
    uint32_t close = 0;
    uint32_t send = 0;
    uint32_t errorText = 0;
  };

  RecordingOutputLayer();

  uint32_t GetNumDevs() override;
  uint32_t GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps, uint32_t size) override;
  uint32_t Open(uint32_t* handle, uint32_t deviceId) override;
  uint32_t Close(uint32_t handle) override;
  uint32_t ShortMsg(uint32_t handle, uint32_t message) override;
  uint32_t GetErrorText(uint32_t code, char* text, uint32_t size) override;

  // The messages that reached an open device, as "90 3C 64" (the bytes on the wire).
  [[nodiscard]] std::vector<std::string> Sent() const;
  // Opens and closes in order, as "open -1" and "close".
  [[nodiscard]] std::vector<std::string> DeviceCalls() const;
  // Every call, in order: "count", "caps -1", "open -1", "close", "send 90 3C 64",
  // "text 5". A refused call is marked " refused".
  [[nodiscard]] const std::vector<std::string>& Log() const { return log_; }
  // The raw 32-bit messages handed to ShortMsg, sent or refused.
  [[nodiscard]] const std::vector<uint32_t>& RawMessages() const { return raw_; }
  // Notes with more note-ons than note-offs since the log began.
  [[nodiscard]] std::vector<int> SoundingNotes() const;
  [[nodiscard]] uint32_t OpenHandle() const { return openHandle_; }
  void ClearLog();

  std::optional<Device> mapper{Device{"内置合成器"}};
  std::vector<Device> devices;
  std::optional<uint32_t> countOverride;  // answered by GetNumDevs instead of devices.size()
  Failures fail;

 private:
  uint32_t Answer(uint32_t code, const std::string& entry);

  std::vector<std::string> log_;
  std::vector<uint32_t> raw_;
  std::map<int, int> sounding_;
  uint32_t openHandle_ = 0;
  uint32_t nextHandle_ = 1;
};

}  // namespace testing_support
