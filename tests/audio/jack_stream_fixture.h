#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "jack_audio_capture.h"
#include "jack_server.h"
#include "midi/output/audio/audio_stream.h"
#include "support/tone_source.h"

namespace testing_support {

// How far from 440 Hz one cent is.
constexpr double kOneCentOfA4 = 0.254;

// A JACK server of the test's own, the stream under test playing a tone of the test's own on
// it, and a client of the test's own that records the stream's ports.
class JackStreamTest : public testing::Test {
 protected:
  explicit JackStreamTest(JackServerOptions options = {}) : server_(options) {}
  void SetUp() override;

  // Opens the stream and starts it on the tone, at the stream's rate; false when it is null.
  bool OpenStream();
  // Whether, within `timeout`, the stream is on its server (true) or has left it (false).
  bool WaitUntilJoined(bool joined, std::chrono::milliseconds timeout) const;
  // Records the stream's two ports; false with a failure when they are not there.
  testing::AssertionResult Listen();
  // Presses the tone's note and answers the pitch recorded on the left from `from` to `to`
  // after the press, in Hz; nothing when either channel is silent there.
  std::optional<double> PitchAfterPress(std::chrono::milliseconds from,
                                        std::chrono::milliseconds to);

  JackServer server_;  // first, so that it stops after the clients have left
  JackAudioCapture capture_;
  ToneSource tone_{48000 / 10};
  std::unique_ptr<midi::output::AudioStream> stream_;
};

// The id of this process's thread named `name`; nothing when there is none.
std::optional<int> ThreadNamed(const std::string& name);

}  // namespace testing_support
