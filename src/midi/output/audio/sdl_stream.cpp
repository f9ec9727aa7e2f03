/*
 * Plays a PeriodSource through an SDL device that calls back for sound on a thread of SDL's.
 * Opening gets a paused device and sizes the two channel buffers, and Start hands over the source
 * and lets the callbacks begin. Each callback then pulls separate left and right periods through
 * the gate and interleaves them into SDL's buffer.
 */
#include "midi/output/audio/sdl_stream.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "midi/output/audio/render_gate.h"
#include "midi/output/silenced_stderr.h"

namespace midi::output {
namespace {

constexpr int kChannels = 2;
constexpr int kDefaultRate = 48000;

class SdlStream final : public AudioStream {
 public:
  SdlStream() = default;
  ~SdlStream() override;
  SdlStream(const SdlStream&) = delete;
  SdlStream& operator=(const SdlStream&) = delete;

  bool Open(const StreamRequest& request);
  [[nodiscard]] double SampleRate() const override { return have_.freq; }
  bool Start(PeriodSource& source) override;
  void Wake() noexcept override { gate_.Wake(); }
  [[nodiscard]] AudioOutput Describe() const override;

 private:
  static void Callback(void* self, Uint8* stream, int bytes);

  // This and device_ record how far Open got, so that the destructor undoes just that much.
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  std::string driver_;
  RenderGate gate_{false};
  // Borrowed, not owned: it must outlive the callbacks, which end when the device closes.
  PeriodSource* source_ = nullptr;
  // Made at open for SDL's buffer: the callback allocates nothing.
  std::vector<float> left_;
  std::vector<float> right_;
};

bool SdlStream::Open(const StreamRequest& request) {
  // SDL's back ends that find no server print about it.
  const SilencedStderr quiet;
  // SDL's audio brings up its events, which would otherwise take SIGINT and SIGTERM from the
  // program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!initialised_) return false;
  SDL_AudioSpec want{};
  want.freq = request.sampleRate > 0 ? static_cast<int>(request.sampleRate) : kDefaultRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  // SDL takes a power of two.
  want.samples = static_cast<Uint16>(std::bit_ceil(static_cast<unsigned>(request.periodFrames)));
  want.callback = &Callback;
  want.userdata = this;
  // Only the rate may differ from what was asked, and have_ then holds the real one; SDL converts
  // the rest, so the callback can count on two channels of floats.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) return false;
  left_.resize(have_.samples);
  right_.resize(have_.samples);
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = std::string("sdl2/") + (driver != nullptr ? driver : "");
  return true;
}

SdlStream::~SdlStream() {
  // Waits for SDL's thread to leave the callback.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlStream::Start(PeriodSource& source) {
  // Set before unpausing, since the callback dereferences it unchecked.
  source_ = &source;
  SDL_PauseAudioDevice(device_, 0);  // opened paused: no callback came before
  return true;
}

AudioOutput SdlStream::Describe() const {
  return {driver_, have_.samples, 0, static_cast<double>(have_.freq)};
}

void SdlStream::Callback(void* self, Uint8* stream, int bytes) {
  auto* sdl = static_cast<SdlStream*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  // A frame is two 4-byte floats, so 4096 bytes make 512 frames.
  int frames = bytes / static_cast<int>(kChannels * sizeof(float));
  while (frames > 0) {
    // A request longer than the channel buffers is rendered in several pieces: with buffers of
    // 512, 1200 frames go as 512, 512 and 176.
    const int period = std::min(frames, static_cast<int>(sdl->left_.size()));
    sdl->gate_.Period(*sdl->source_, period, sdl->left_.data(), sdl->right_.data());
    for (int frame = 0; frame < period; ++frame) {
      *out++ = sdl->left_[frame];
      *out++ = sdl->right_[frame];
    }
    frames -= period;
  }
}

}  // namespace

std::unique_ptr<AudioStream> OpenSdlStream(const StreamRequest& request) {
  auto stream = std::make_unique<SdlStream>();
  // On failure the stream is destroyed here, which gives back whatever Open had acquired.
  if (!stream->Open(WithPeriod(request, kShortestPeriod))) return nullptr;
  return stream;
}

}  // namespace midi::output
