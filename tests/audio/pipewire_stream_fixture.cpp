/*
 * Plays a test tone through a PipeWire stream and finds it again in a recording of the sink's
 * monitor. SetUp starts the server and a recording first; OpenStream must then come before Press
 * or Release, which both use the stream. RecordTone and StretchPitches count samples from the
 * start of the current recording, so an onset means nothing once StartRecording has replaced it.
 */
#include "pipewire_stream_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio_measures.h"
#include "midi/output/audio/pipewire_stream.h"
#include "thread_activity.h"

namespace testing_support {
namespace {

// -50 dBFS: the first sample this loud is where the tone starts.
constexpr float kOnsetLevel = 0.003F;

bool Loud(float sample) { return std::fabs(sample) >= kOnsetLevel; }

std::size_t Frames(double seconds) {
  return static_cast<std::size_t>(seconds * MonitorRecording::kSampleRate);
}

}  // namespace

void PipeWireStreamTest::SetUp() {
  const std::string notInstalled = PipeWireServer::NotInstalled();
  if (!notInstalled.empty()) GTEST_SKIP() << notInstalled;
  ASSERT_TRUE(server_.Start()) << server_.Failure();
  ASSERT_NO_FATAL_FAILURE(StartRecording());
}

void PipeWireStreamTest::OpenStream(const midi::output::StreamRequest& request) {
  // Taken before the open, so that threads already running are not counted as the stream's.
  const std::set<int> before = ThreadIds();
  stream_ = midi::output::OpenPipeWireStream(request);
  ASSERT_NE(stream_, nullptr) << "no stream on the test's own PipeWire";
  for (const int id : ThreadIds()) {
    if (!before.contains(id)) streamThreads_.insert(id);
  }
  // The stream's rate is known only once it is open, and the tone needs it before Start.
  tone_.SetSampleRate(stream_->SampleRate());
  ASSERT_TRUE(stream_->Start(tone_));
}

void PipeWireStreamTest::Press() {
  tone_.Press();
  stream_->Wake();
}

void PipeWireStreamTest::Release() {
  tone_.Release();
  stream_->Wake();
}

void PipeWireStreamTest::StartRecording() {
  recording_ = std::make_unique<MonitorRecording>();
  ASSERT_TRUE(recording_->Start(server_.PulseServer(), PipeWireServer::kSinkMonitor))
      << recording_->Failure();
}

std::size_t PipeWireStreamTest::RecordedUpToNow() {
  // The condition is never met, which leaves the 100 ms limit to end the wait.
  recording_->RecordUntil([](std::span<const float> /*samples*/) { return false; },
                          std::chrono::milliseconds(100));
  return recording_->Samples().size();
}

std::optional<std::size_t> PipeWireStreamTest::RecordTone(std::size_t from, double seconds,
                                                          std::chrono::milliseconds timeout) {
  std::optional<std::size_t> onset;
  recording_->RecordUntil(
      [&](std::span<const float> samples) {
        // The size check keeps the search's start inside the samples; an onset once found is kept.
        if (!onset && samples.size() > from) {
          const auto loud = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                         samples.end(), Loud);
          if (loud != samples.end()) onset = static_cast<std::size_t>(loud - samples.begin());
        }
        return onset && samples.size() >= *onset + Frames(seconds);
      },
      timeout);
  // Time ran out mid-tone: a returned onset always has `seconds` of samples after it.
  if (onset && recording_->Samples().size() < *onset + Frames(seconds)) return std::nullopt;
  return onset;
}

std::array<double, PipeWireStreamTest::kPitchStretches> PipeWireStreamTest::StretchPitches(
    std::size_t onset) const {
  std::array<double, kPitchStretches> pitches{};
  // (1.6 - 0.1) / 5 gives stretches of 0.3 s, starting at 0.1, 0.4, 0.7, 1.0 and 1.3 s past the
  // onset.
  const double stretch = (kPitchSeconds - kPitchStart) / kPitchStretches;
  for (std::size_t part = 0; part < pitches.size(); ++part) {
    const double from = kPitchStart + stretch * static_cast<double>(part);
    pitches[part] = FundamentalHz(
        recording_->Samples().subspan(onset + Frames(from), Frames(stretch)), kRecordingRate);
  }
  return pitches;
}

}  // namespace testing_support
