/*
 * Joins the search for a SoundFont to the opening of the synthesizer, which is not tried when the
 * search finds no file.
 */
#include "midi/output/synth/synth_opening.h"

#include <optional>

#include "midi/output/synth/soundfont_search.h"
#include "midi/result_codes.h"

namespace midi::output {

SynthOrError OpenSynth(const std::filesystem::path& programFolder, const SynthOptions& options) {
  const std::optional<std::filesystem::path> soundFont = FindSoundFont(programFolder);
  if (!soundFont) return {nullptr, kNoSoundFont};
  return EmbeddedSynth::Open(*soundFont, options);
}

}  // namespace midi::output
