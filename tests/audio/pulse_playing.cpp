#include "pulse_playing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio_measures.h"
#include "midi/output/audio/pulse_stream.h"
#include "thread_activity.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRate = MonitorRecording::kSampleRate;
// The pitch is read from 0.4 s without a gap. At 64 frames a period, a sanitizer build on a
// machine under a heavy load leaves no such stretch; at 256 it keeps up. What the shortest
// period gives is the benchmark's to measure.
constexpr int kPeriodFrames = 256;
// -50 dBFS: the first sample this loud is where the tone starts.
constexpr float kOnsetLevel = 0.003F;
// The stretch whose pitch is measured, past the tone's first moments.
constexpr double kSkipSeconds = 0.1;
constexpr double kPitchSeconds = 0.4;
// A stretch this quiet after a tone is its end.
constexpr double kQuietSeconds = 0.1;
constexpr double kCent = 1.000577789506555;  // 2^(1/1200)
// How long the tone may take to sound, where the case gives no bound of its own.
constexpr auto kDeadline = 10s;
// The stretch over which the stream's threads are watched for rest: a thread that renders
// a period at a time is switched out hundreds of times in it.
constexpr auto kWatch = 500ms;
constexpr uint64_t kRestingSwitches = 10;

std::optional<std::size_t> Onset(std::span<const float> samples, std::size_t from) {
  if (from >= samples.size()) return std::nullopt;
  const auto loud = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(),
                                 [](float s) { return std::fabs(s) >= kOnsetLevel; });
  if (loud == samples.end()) return std::nullopt;
  return static_cast<std::size_t>(loud - samples.begin());
}

constexpr auto Samples(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// The start of the first stretch of `length` samples from `from` on without a gap: a few
// quiet samples in a row, where the server had nothing of the stream to play. A sine this
// loud is quiet for one sample at most as it crosses zero. A machine under a heavy load
// makes gaps now and then; the pitch is measured between them.
std::optional<std::size_t> CleanStretch(std::span<const float> samples, std::size_t from,
                                        std::size_t length) {
  constexpr std::size_t kGap = 3;
  std::size_t start = from;
  std::size_t quiet = 0;
  for (std::size_t index = from; index < samples.size(); ++index) {
    quiet = std::fabs(samples[index]) >= kOnsetLevel ? 0 : quiet + 1;
    if (quiet >= kGap) start = index + 1;
    if (index + 1 - start >= length) return start;
  }
  return std::nullopt;
}

// Where the first stretch of `length` quiet samples from `from` on ends.
std::optional<std::size_t> SilenceEnd(std::span<const float> samples, std::size_t from,
                                      std::size_t length) {
  std::size_t quiet = 0;
  for (std::size_t index = from; index < samples.size(); ++index) {
    quiet = std::fabs(samples[index]) >= kOnsetLevel ? 0 : quiet + 1;
    if (quiet == length) return index + 1;
  }
  return std::nullopt;
}

}  // namespace

bool PlayingStream::Open() {
  const std::set<int> before = ThreadIds();
  midi::output::StreamRequest request;
  request.periodFrames = kPeriodFrames;
  stream_ = midi::output::OpenPulseStream(request);
  if (stream_ == nullptr) return false;
  for (const int id : ThreadIds()) {
    if (!before.contains(id)) threads_.insert(id);
  }
  const double rate = stream_->SampleRate();
  tone_ = std::make_unique<ToneSource>(static_cast<int64_t>(kIdleSeconds * rate));
  tone_->SetSampleRate(rate);
  return stream_->Start(*tone_);
}

bool PlayingStream::Record(const std::string& address, const std::string& monitor) {
  recording_.reset();
  recording_ = std::make_unique<MonitorRecording>();
  return recording_->Start(address, monitor);
}

std::optional<std::size_t> PlayingStream::ExpectA4(std::size_t from) {
  const int64_t rendered = tone_->RenderedFrames();
  tone_->Press();
  stream_->Wake();
  std::optional<std::size_t> onset;
  std::optional<std::size_t> clean;
  recording_->RecordUntil(
      [&](std::span<const float> samples) {
        onset = Onset(samples, from);
        if (onset)
          clean = CleanStretch(samples, *onset + Samples(kSkipSeconds), Samples(kPitchSeconds));
        return clean.has_value();
      },
      kDeadline);
  if (!onset) {
    ADD_FAILURE() << "the tone did not reach the sink within 10 s; the stream pulled "
                  << tone_->RenderedFrames() - rendered << " frames of it; the recording holds "
                  << recording_->Samples().size() << " samples, looked at from " << from << " on "
                  << recording_->Failure();
    return onset;
  }
  lastOnset_ = *onset;
  if (!clean) {
    ADD_FAILURE() << "the tone had a gap in every " << kPitchSeconds << " s for 10 s";
    return onset;
  }
  const std::span<const float> settled =
      recording_->Samples().subspan(*clean, Samples(kPitchSeconds));
  const double hz = FundamentalHz(settled, kRate);
  EXPECT_GT(hz, ToneSource::kPitch / kCent) << "the tone is flat: " << hz << " Hz";
  EXPECT_LT(hz, ToneSource::kPitch * kCent) << "the tone is sharp: " << hz << " Hz";
  return onset;
}

std::chrono::milliseconds PlayingStream::PressUntilRendered() {
  const auto pressed = Clock::now();
  const int64_t before = tone_->RenderedFrames();
  tone_->Press();
  stream_->Wake();
  while (tone_->RenderedFrames() == before && Clock::now() - pressed < kDeadline)
    std::this_thread::sleep_for(1ms);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
}

std::size_t PlayingStream::ExpectRest() {
  tone_->Release();
  stream_->Wake();
  std::optional<std::size_t> silence;
  recording_->RecordUntil(
      [&](std::span<const float> samples) {
        silence = SilenceEnd(samples, lastOnset_, Samples(kQuietSeconds));
        return silence.has_value();
      },
      kDeadline);
  EXPECT_TRUE(silence) << "the tone did not end";
  // Idle after kIdleSeconds of silence; the stream may take a while after that to pause.
  const auto deadline = Clock::now() + kDeadline;
  int64_t rendered = -1;
  while (tone_->RenderedFrames() != rendered && Clock::now() < deadline) {
    rendered = tone_->RenderedFrames();
    std::this_thread::sleep_for(100ms);
  }
  const uint64_t switches = ContextSwitches(threads_);
  std::this_thread::sleep_for(kWatch);
  EXPECT_EQ(tone_->RenderedFrames(), rendered) << "the stream still renders at rest";
  EXPECT_LE(ContextSwitches(threads_) - switches, kRestingSwitches)
      << "the stream's threads still run at rest";
  return silence.value_or(0);
}

}  // namespace testing_support
