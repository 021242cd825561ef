// The display-mode table: one row a display mode, everything the program
// knows of a mode in its columns. Code that depends on the mode reads a
// column of the current row; no other place decodes a mode number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/settings.h"
#include "display/pixels.h"


// How a mode is entered.
enum class ModeEntry : uint8_t {
    NONE,               // not a mode: "Error in VGA Init"
    GRAPHICS_LIBRARY,   // the graphics library's set-mode with `entry_mode` (the BIOS mode it selects)
    BIOS,               // the video BIOS set-mode with `entry_mode`, directly
    SUPER_VGA,          // graphics library mode 19, then the chip's mode of `chip_mode`
    HERCULES,           // herc_init, then display memory cleared
};

// Where a mode's colours come from.
enum class PaletteKind : uint8_t {
    EGA_STANDARD,      // the default EGA palette, never optimised
    EGA_OPTIMISABLE,   // 16 EGA colours, the optimised choice shown when asked for
    VGA_256,           // 256 DAC colours, fixed or optimised
    VGA_16,            // 16 DAC colours reached through an identity attribute palette
    SUPER_VGA_256,     // 256 DAC colours of the Super VGA modes
};

// The palette map (the user's EGA palette shuffle) during a conversion;
// "optimised" is color_option OPTIMIZE (not SAVE_DAC, which optimises too).
enum class PaletteMapUse : uint8_t { USER, IDENTITY, IDENTITY_WHEN_OPTIMISED };
// Whether the SHUFFLE / EGA PALETTE button shows; UNLESS_OPTIMISED: while
// color_option is not OPTIMIZE. (Its click opens the palette screen in
// every mode but NEVER, the button blank or not.)
enum class Shuffle : uint8_t { NEVER, ALWAYS, UNLESS_OPTIMISED };

// GIF colour table of a mode.
enum class GifTable : uint8_t { CGA_PALETTE_1, BLACK_WHITE, EGA_PALETTE, DAC };
struct GifLayout {
    int16_t entries;
    uint8_t screen_flags;   // global table, colour resolution, size field
    uint8_t image_flags;    // no local table, no interlace, bits per pixel - 1
    int16_t code_size;
    GifTable table;
};

// How a PIK file holds the screen.
enum class PikLayout : uint8_t {
    DISPLAY_MEMORY,   // the CGA or Hercules display memory as one block
    PLANES,           // the four EGA/VGA planes
    SUPER_VGA_ROWS,   // the screen's rows of bytes, read dot by dot
};

// How the screen corner under the "Abort or Save? (A/S)" prompt is kept.
enum class PromptKeep : uint8_t {
    IMAGE,            // one graphics library image; the prompt in graphics text
    DOTS,             // read back dot by dot (800 x 600); the prompt in graphics text
    HERCULES_PAGE,    // the whole page; the prompt in text mode
};

// The conversion of a mode: how its grid rows are walked and what a row
// routine draws into one screen row.
enum class ModeWalk : uint8_t {
    NONE,
    EVERY_SECOND_ROW,       // 200 lines: every second grid row, some dropped for the aspect
    SEVEN_OF_EIGHT_ROWS,    // 350 lines
    VGA_200_LINES,          // 320 x 200 x 256
    VGA_480_LINES,          // every grid row, every fifth twice (16 colours)
    SVGA_400_LINES,         // every grid row, some dropped for the aspect
    SVGA_480_LINES,         // every grid row, every fifth twice (256 colours)
    SVGA_600_LINES,         // every grid row, every second twice
    HERCULES_CELL_ROWS,     // two screen rows a cell row
};
enum class RowDrawing : uint8_t {
    NONE,
    CGA_INTENSITY_PATTERNS,   // 4 colours: patterns of 2 and 3 pixels
    CGA_BLACK_WHITE,          // 2 colours: patterns of 3 and 2 pixels
    EGA_WIDE_CELLS,           // 16 colours from 8-pixel blocks, cells of 6 or 4
    EGA_CELLS,                // 16 colours, cells of 3 and 2, line art of 6
    EGA_CELLS_ART_3,          // 16 colours, cells of 3 and 2, line art of 3
    VGA_PIXELS_STRETCHED,     // 256 colours, an extra pixel every fifth column
    VGA_CELLS_3_2,            // 16 colours, cells of 3 and 2
    SVGA_640_BY_CELL,         // every fourth cell two pixels wide, by the cell count
    SVGA_640_BY_COLUMN,       // every fourth cell two pixels wide, by the grid column
    SVGA_800_CELLS,           // cells of 3, 2 and 1 pixels
    HERCULES_CELLS,           // cells of 3 x 2 pixels, every 16th left out
};

// Palette options a mode offers, as a mask of 1 << ColorOption.
constexpr uint8_t OPTIONS_NONE = 0x00;
constexpr uint8_t OPTIONS_16 = 0x3B;    // all but 64 greys
constexpr uint8_t OPTIONS_EGA = 0x03;   // optimise, default
constexpr uint8_t OPTIONS_ALL = 0x3F;

struct DisplayModeRow {
    const char* label;                        // the mode button's text, blanks included
    const char* family;                       // the row of buttons it sits in
    ModeEntry entry;
    uint8_t entry_mode;                       // graphics library / BIOS mode
    std::array<uint8_t, CHIPS> chip_mode;     // Super VGA: the chip's BIOS mode by chip
    int16_t width, height, colours;
    int16_t row_width;                        // screen_row_width after the mode set; 0 leaves it
    bool needs_mono_adapter;                  // offered only while the BIOS reports mode 7
    std::array<bool, CHIPS> chip_lacks;       // a chip that has no such mode
    PaletteKind palette;
    bool palette_first;                       // palette built before the mode is entered
    PaletteMapUse palette_map;
    Shuffle shuffle;
    uint8_t options;                          // palette options offered
    std::array<int8_t, CHIPS> pcx_type;       // PCX toolkit display type by chip; -1 keeps it
    GifLayout gif;
    PikLayout pik;
    PromptKeep prompt;
    ModeWalk walk;
    RowDrawing rows;
    int16_t column_step;                      // grid columns a cell
    int16_t top_row;                          // the walk stops above this screen row
    std::array<PutPixelRoutine, CHIPS> put;   // by chip
    std::array<GetPixelRoutine, CHIPS> get;
};

// The table, and the row a number outside the modes gets (entered as an
// error, drawn by no routine, saved with the defaults).
extern const DisplayModeRow DISPLAY_MODE_ROWS[DISPLAY_MODES];
extern const DisplayModeRow NO_DISPLAY_MODE;

inline bool is_display_mode(DisplayMode mode) { return int(mode) >= 0 && int(mode) < DISPLAY_MODES; }
// The row of a mode. Inline: readers take a column of it in loops.
inline const DisplayModeRow& mode_row(DisplayMode mode)
{
    return is_display_mode(mode) ? DISPLAY_MODE_ROWS[int(mode)] : NO_DISPLAY_MODE;
}
// The row of settings.display_mode.
inline const DisplayModeRow& current_mode() { return mode_row(settings.display_mode); }

// 0..2 for the three chips, -1 for any other number.
int chip_index(Chip chip);

// A per-chip column of row `m` for `chip`. Only the Super VGA modes depend
// on the chip; there a chip number outside the three gets `none`.
template <typename T>
T for_chip(const DisplayModeRow& m, const std::array<T, CHIPS>& column, Chip chip, T none)
{
    const int k = chip_index(chip);
    if (k >= 0) return column[std::size_t(k)];
    return m.entry == ModeEntry::SUPER_VGA ? none : column[0];
}

// Whether `mode` (its number or its row) offers palette option `option`.
bool offers_option(DisplayMode mode, ColorOption option);
bool offers_option(const DisplayModeRow& mode, ColorOption option);
