#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace midi::output {

// Where the distributions install a General-MIDI SoundFont, most wanted first.
std::span<const std::string_view> SystemSoundFonts();

// The SoundFont the embedded synthesizer plays: a .sf2 file beside the program first (the
// first by name when there are several), otherwise the first of `systemPlaces` that exists.
std::optional<std::filesystem::path> FindSoundFont(
    const std::filesystem::path& programFolder,
    std::span<const std::string_view> systemPlaces = SystemSoundFonts());

}  // namespace midi::output
