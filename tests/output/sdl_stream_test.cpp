// The SDL stream on SDL's own "disk" back end, which writes what it plays to a file at the
// pace of a sound card: A4 at 440 Hz from a tone of the test's own, and nothing rendered
// while the tone rests.
#include "midi/output/audio/sdl_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "audio_measures.h"
#include "support/scratch_folder.h"
#include "support/tone_source.h"

namespace {

using midi::output::AudioStream;
using testing_support::ToneSource;

constexpr auto kWhile = std::chrono::milliseconds(300);
constexpr auto kPatience = std::chrono::seconds(10);

// Waits, bounded, until the stream has pulled more frames than `than`.
bool PullsMore(const ToneSource& tone, int64_t than) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (tone.RenderedFrames() <= than && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return tone.RenderedFrames() > than;
}

// The left channel of what the disk back end wrote: 32-bit floats, two channels.
std::vector<float> LeftChannel(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<float> left;
  float frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  return left;
}

TEST(SdlStreamTest, PlaysA4At440HzAndRendersNothingAtRest) {
  const testing_support::ScratchFolder folder;
  const std::filesystem::path played = folder.Path() / "played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  const std::unique_ptr<AudioStream> stream = midi::output::OpenSdlStream({});
  ASSERT_TRUE(stream) << "SDL opened no disk device";
  EXPECT_EQ(stream->Describe().driver, "sdl2/disk");
  const double rate = stream->SampleRate();
  EXPECT_EQ(rate, 48000);
  ToneSource tone(static_cast<int64_t>(rate / 10));
  tone.SetSampleRate(rate);
  ASSERT_TRUE(stream->Start(tone));

  tone.Press();
  stream->Wake();
  ASSERT_TRUE(PullsMore(tone, static_cast<int64_t>(rate / 2))) << "the tone is not pulled";
  tone.Release();
  stream->Wake();
  std::this_thread::sleep_for(kWhile);  // well past the idle frames
  const int64_t resting = tone.RenderedFrames();
  std::this_thread::sleep_for(kWhile);
  EXPECT_EQ(tone.RenderedFrames(), resting) << "rendered while the tone rested";
  tone.Press();
  stream->Wake();
  EXPECT_TRUE(PullsMore(tone, resting)) << "the next press did not start the stream again";
  tone.Release();

  const std::vector<float> left = LeftChannel(played);
  ASSERT_GE(left.size(), static_cast<std::size_t>(rate / 2));
  // A quarter of a second from the first note's middle.
  const std::span<const float> note(left.data() + static_cast<std::size_t>(rate / 8),
                                    static_cast<std::size_t>(rate / 4));
  const double cents = 1200 * std::log2(testing_support::FundamentalHz(note, rate) / 440);
  EXPECT_LT(std::abs(cents), 1.0) << cents << " cents off";
}

}  // namespace
