// The SDL stream on SDL's own "disk" back end, which writes what it plays to a file at the
// pace of a sound card: A4 at 440 Hz from a tone of the test's own, and nothing rendered
// while the tone rests.
#include "midi/output/audio/sdl_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "audio_measures.h"
#include "support/resting_stream.h"
#include "support/scratch_folder.h"
#include "support/tone_source.h"

namespace {

using midi::output::AudioStream;
using testing_support::ToneSource;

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
  std::unique_ptr<AudioStream> stream = midi::output::OpenSdlStream({});
  ASSERT_TRUE(stream) << "SDL opened no disk device";
  EXPECT_EQ(stream->Describe().driver, "sdl2/disk");
  const double rate = stream->SampleRate();
  EXPECT_EQ(rate, 48000);
  ToneSource tone(static_cast<int64_t>(rate / 10));
  tone.SetSampleRate(rate);
  ASSERT_TRUE(stream->Start(tone));

  testing_support::ExpectNothingRenderedAtRest(*stream, tone, static_cast<int64_t>(rate / 2));
  stream.reset();  // SDL closes the file

  const std::vector<float> left = LeftChannel(played);
  ASSERT_GE(left.size(), static_cast<std::size_t>(rate / 2));
  // A quarter of a second from within the first note.
  const std::span<const float> note(left.data() + static_cast<std::size_t>(rate / 8),
                                    static_cast<std::size_t>(rate / 4));
  const double cents = 1200 * std::log2(testing_support::FundamentalHz(note, rate) / 440);
  EXPECT_LT(std::abs(cents), 1.0) << cents << " cents off";
}

}  // namespace
