/*
 * Describes the window's fixed layout as compile-time tables: the controls with their place, text
 * and colours, the lines, and the stacking order. The three accessors hand out spans over these
 * tables, which have static storage, so a span never outlives its data. Entries refer to each
 * other by name string alone, so renaming a control means changing its container references and
 * its stacking entry too.
 */
#include "window/layout_table.h"

#include <array>

namespace window {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kLilac{128, 128, 255};
constexpr Rgb kDarkBlue{0, 0, 128};
constexpr Look kCaption{kWhite, kWindowBackground};
constexpr Look kList{kWhite, kLilac};
// With both colours empty, a control in this look keeps the desktop's colours even inside a blue
// frame.
constexpr Look kSystem{};

// The captions end in U+2236 (RATIO), not in a colon.
constexpr std::array<ControlLayout, 15> kControls{{
    {"Label3", "Form1", 540, 60, 2655, 315, "SORVANEL", {kLilac, std::nullopt, true}},
    {"Command2", "Form1", 4440, 180, 1455, 255, "演奏家Tarv", kSystem},
    {"Command1", "Form1", 5940, 180, 735, 255, "关闭", kSystem},
    {"Frame1", "Form1", 240, 420, 6435, 555, "", {std::nullopt, kWindowBackground}},
    {"Label4(0)", "Frame1", 120, 240, 915, 255, "设备∶", kCaption},
    {"ComDevies", "Frame1", 660, 180, 2835, 300, "", kList},
    {"Label4(1)", "Frame1", 3960, 240, 915, 255, "乐器∶", kCaption},
    {"ComSounds", "Frame1", 4500, 180, 1815, 300, "", kList},
    {"Frame2", "Form1", 6780, 120, 2355, 855, "", {std::nullopt, kWindowBackground}},
    {"Label7", "Frame2", 120, 240, 915, 195, "音调∶", kCaption},
    {"HScroll1", "Frame2", 660, 180, 1035, 255, "", kSystem},
    {"Label2", "Frame2", 1800, 180, 375, 255, "Label2", {std::nullopt, kWhite, false, true, true}},
    {"Label5", "Frame2", 120, 540, 675, 195, "音量∶", kCaption},
    {"HScroll2", "Frame2", 660, 540, 1575, 255, "", kSystem},
    {"Label1", "Form1", 240, 1020, 8895, 315, "消音板", {kWhite, kDarkBlue, false, true}},
}};

// Top, right and left edges of a box left open at the bottom, in twips. At 15 twips to the pixel
// (96 dpi), x runs from pixel 4 to pixel 620.
constexpr std::array<LineLayout, 3> kLines{{
    {"Line1", 60, 1320, 9300, 1320, kLilac},
    {"Line2", 9300, 1320, 9300, 2280, kLilac},
    {"Line3", 60, 1320, 60, 2280, kLilac},
}};

// Labels lie on their container's surface, beneath its other controls; the keys are
// stacked among themselves by the keyboard.
constexpr std::array<std::string_view, 16> kStacking{
    "Label3",    "Label1",    "Picture1",  "Frame2",   "Label7", "Label5",
    "Label2",    "HScroll1",  "HScroll2",  "Command1", "Frame1", "Label4(0)",
    "Label4(1)", "ComDevies", "ComSounds", "Command2"};

}  // namespace

std::span<const ControlLayout> Controls() { return kControls; }
std::span<const LineLayout> Lines() { return kLines; }
std::span<const std::string_view> StackingFromBottom() { return kStacking; }

}  // namespace window
