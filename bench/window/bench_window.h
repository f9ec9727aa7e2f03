#pragma once

// The real window for the benchmarks: offscreen, its data files in a folder of its own, and
// an output layer that only notes when each message is handed to it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "midi/output_layer.h"
#include "support/scratch_folder.h"
#include "toolkit/message_box.h"
#include "toolkit/process.h"
#include "window/form1.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Notes the time of every short message in storage reserved up front, so the hot path
// allocates nothing; every other operation succeeds with one mapper device.
class TimingOutputLayer : public midi::OutputLayer {
 public:
  explicit TimingOutputLayer(std::size_t capacity) { sends.reserve(capacity); }

  uint32_t GetNumDevs() override { return 0; }
  uint32_t GetDevCaps(uint32_t deviceId, midi::MidiOutCaps* caps, uint32_t size) override;
  uint32_t Open(uint32_t* handle, uint32_t /*deviceId*/) override {
    *handle = 1;
    return 0;
  }
  uint32_t Close(uint32_t /*handle*/) override { return 0; }
  uint32_t ShortMsg(uint32_t /*handle*/, uint32_t message) override {
    if (sends.size() < sends.capacity()) sends.push_back({Clock::now(), message});
    return 0;
  }
  uint32_t GetErrorText(uint32_t /*code*/, char* /*text*/, uint32_t /*size*/) override { return 0; }

  struct Send {
    Clock::time_point at;
    uint32_t message;
  };
  std::vector<Send> sends;
};

class SilentBox : public toolkit::MessageBox {
 public:
  void Show(std::string_view /*prompt*/) override {}
};

class NoEnd : public toolkit::Process {
 public:
  void End(int /*status*/) override {}
};

// The program's first argument as a number, or `fallback` when there is none or it is no
// number.
int ArgumentOr(int argc, char** argv, int fallback);

// A fresh folder holding genmidi.txt with 128 entries and the given script as haap.txt,
// removed when it goes.
class DataFolder {
 public:
  explicit DataFolder(const std::string& script);
  [[nodiscard]] const std::filesystem::path& Path() const { return scratch_.Path(); }

 private:
  testing_support::ScratchFolder scratch_;
};

// Clicks the tune button and serves the application's own event loop until the tune is
// over. QTest::qWait would sleep between events and so delay the timer's ticks.
void PlayThrough(window::Form1& form);

struct Summary {
  double median;
  double p99;
  double mean;
};
Summary Summarise(std::vector<double> values);

}  // namespace bench
