/*
 * Runs a stream against a JACK server and measures what a second client hears of it. SetUp starts
 * the server and then joins the capture client; OpenStream starts the stream on the test tone, and
 * Listen connects its ports to the capture. PitchAfterPress needs both done, or it hears nothing.
 * After the capture has been closed and opened again, Listen is needed anew, since its input ports
 * are new.
 */
#include "jack_stream_fixture.h"

#include <filesystem>
#include <fstream>

#include "audio_measures.h"
#include "midi/output/audio/jack_stream.h"

namespace testing_support {
namespace {

using std::chrono::milliseconds;
constexpr auto kRecording = milliseconds(10000);  // at most, for a loaded machine
constexpr double kSounding = 0.1;                 // RMS; the tone's is 0.18

std::size_t FramesIn(milliseconds span, double rate) {
  return static_cast<std::size_t>(static_cast<double>(span.count()) * rate / 1000);
}

}  // namespace

void JackStreamTest::SetUp() {
  ASSERT_TRUE(server_.Start()) << server_.Failure();
  ASSERT_TRUE(capture_.Open(server_.Name())) << capture_.Failure();
}

bool JackStreamTest::OpenStream() {
  stream_ = midi::output::OpenJackStream({});
  if (!stream_) return false;
  // The tone must know the stream's rate before Start, or its pitch would be off.
  tone_.SetSampleRate(stream_->SampleRate());
  return stream_->Start(tone_);
}

bool JackStreamTest::WaitUntilJoined(bool joined, milliseconds timeout) const {
  return WaitFor([&] { return (stream_->Describe().driver == "jack") == joined; }, timeout);
}

testing::AssertionResult JackStreamTest::Listen() {
  const std::vector<std::string> ports = capture_.OtherAudioOutputs();
  if (ports.size() != 2)
    return testing::AssertionFailure() << ports.size() << " audio outputs besides the server's";
  if (!capture_.Listen(ports)) return testing::AssertionFailure() << "cannot connect the ports";
  return testing::AssertionSuccess();
}

std::optional<double> JackStreamTest::PitchAfterPress(milliseconds from, milliseconds to) {
  // Read before the press, so the span is counted from no later than the press. At 48000 Hz, 600
  // to 1000 ms means skipping 28800 frames and taking 19200.
  const std::size_t pressed = capture_.Frames();
  tone_.Press();
  stream_->Wake();
  const double rate = capture_.SampleRate();
  const std::size_t begin = pressed + FramesIn(from, rate);
  const std::size_t count = FramesIn(to - from, rate);
  if (!capture_.WaitForFrames(begin + count, kRecording)) return std::nullopt;
  const std::vector<float> left = capture_.Channel(0, begin, count);
  const std::vector<float> right = capture_.Channel(1, begin, count);
  // Both channels must sound, though the pitch is taken from the left one alone.
  if (Rms(left) < kSounding || Rms(right) < kSounding) return std::nullopt;
  return FundamentalHz(left, rate);
}

std::optional<int> ThreadNamed(const std::string& name) {
  std::error_code error;
  // Each entry is a thread of this process, its directory named by the thread id. Linux cuts
  // thread names to 15 characters, so a longer name is never found.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return std::stoi(entry.path().filename());
  }
  return std::nullopt;
}

}  // namespace testing_support
