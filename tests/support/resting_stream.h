#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "midi/output/audio/audio_stream.h"
#include "support/tone_source.h"

namespace testing_support {

// Waits, bounded, until the stream has pulled more than `than` frames of the tone.
inline bool PullsMore(const ToneSource& tone, int64_t than) {
  constexpr auto kPatience = std::chrono::seconds(10);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (tone.RenderedFrames() <= than && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return tone.RenderedFrames() > than;
}

// Plays the tone on a started stream, as a sender does, for at least `frames`; then lets it
// rest well past its idle frames (which must be under 0.3 s) and expects nothing rendered
// meanwhile, and the next press to start the stream again.
inline void ExpectNothingRenderedAtRest(midi::output::AudioStream& stream, ToneSource& tone,
                                        int64_t frames) {
  constexpr auto kWhile = std::chrono::milliseconds(300);
  tone.Press();
  stream.Wake();
  ASSERT_TRUE(PullsMore(tone, frames)) << "the tone is not pulled";
  tone.Release();
  stream.Wake();
  std::this_thread::sleep_for(kWhile);
  const int64_t resting = tone.RenderedFrames();
  std::this_thread::sleep_for(kWhile);
  EXPECT_EQ(tone.RenderedFrames(), resting) << "rendered while the tone rested";
  tone.Press();
  stream.Wake();
  EXPECT_TRUE(PullsMore(tone, resting)) << "the next press did not start the stream again";
  tone.Release();
  stream.Wake();
}

}  // namespace testing_support
