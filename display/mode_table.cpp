/*
 * Holds what distinguishes one display mode from another as constant rows, so that code elsewhere
 * reads a row instead of branching on the mode. set_display_mode takes the geometry and the way of
 * entry from the row, choose_pixel_routines takes put and get, and the switch parser asks
 * chip_lacks before it accepts a mode or chip. Cells that vary by chip are arrays of CHIPS
 * elements, indexed by the chip number that chip_index checks. The small constants ahead of the
 * table are cells shared by several rows, so changing one changes every row that names it.
 */
#include "display/mode_table.h"

// The table names its cells without their enum names.
using enum ModeEntry;
using enum PaletteKind;
using enum PaletteMapUse;
using enum Shuffle;
using enum PikLayout;
using enum PromptKeep;
using ModeWalk::EVERY_SECOND_ROW, ModeWalk::SEVEN_OF_EIGHT_ROWS, ModeWalk::VGA_200_LINES, ModeWalk::VGA_480_LINES,
    ModeWalk::SVGA_400_LINES, ModeWalk::SVGA_480_LINES, ModeWalk::SVGA_600_LINES, ModeWalk::HERCULES_CELL_ROWS;
using RowDrawing::CGA_INTENSITY_PATTERNS, RowDrawing::CGA_BLACK_WHITE, RowDrawing::EGA_WIDE_CELLS, RowDrawing::EGA_CELLS,
    RowDrawing::EGA_CELLS_ART_3, RowDrawing::VGA_PIXELS_STRETCHED, RowDrawing::VGA_CELLS_3_2, RowDrawing::SVGA_640_BY_CELL,
    RowDrawing::SVGA_640_BY_COLUMN, RowDrawing::SVGA_800_CELLS, RowDrawing::HERCULES_CELLS;

namespace {

// The numbers of a layout must agree, since a GIF header gives its colour table size as a power of
// two. The low three bits of the second number equal the third, and the fourth is one more: here
// 0x91 & 7 = 1, 2 << 1 = 4 colours, 2 bits. For GIF_256, 0xF7 & 7 = 7 and 2 << 7 = 256.
constexpr GifLayout GIF_CGA4 = {4, 0x91, 0x01, 2, GifTable::CGA_PALETTE_1};
constexpr GifLayout GIF_MONO = {2, 0x80, 0x00, 1, GifTable::BLACK_WHITE};
constexpr GifLayout GIF_16 = {16, 0x93, 0x03, 4, GifTable::EGA_PALETTE};
constexpr GifLayout GIF_256 = {256, 0xF7, 0x07, 8, GifTable::DAC};

// True marks a chip that lacks the mode, so all false means that no chip is refused. The order is
// Video7, Tseng, Paradise.
constexpr std::array<bool, CHIPS> ALL_CHIPS = {false, false, false};
// Typing E2 and M8 together meets this true: M8 selects the 640x400 row, chip_index gives 1 for
// Tseng, and chip_refusal returns the Tseng message.
constexpr std::array<bool, CHIPS> NO_TSENG = {false, true, false};
constexpr std::array<bool, CHIPS> NO_PARADISE = {false, false, true};
// For rows not entered through SUPER_VGA; set_display_mode reads the chip mode just on that path,
// so these zeros are not sent to the adapter.
constexpr std::array<uint8_t, CHIPS> NO_CHIP = {0, 0, 0};

// The same routine on every chip.
constexpr std::array<PutPixelRoutine, CHIPS> put_all(PutPixelRoutine p) { return {p, p, p}; }
constexpr std::array<GetPixelRoutine, CHIPS> get_all(GetPixelRoutine g) { return {g, g, g}; }
// The elements must stay in chip order, here and in SVGA_GET: put and get are picked separately by
// the same chip number, and a swap would drive one chip's registers with another's routine.
constexpr std::array<PutPixelRoutine, CHIPS> SVGA_PUT = {video7_put_pixel, tseng_put_pixel, paradise_put_pixel};
constexpr std::array<GetPixelRoutine, CHIPS> SVGA_GET = {video7_get_pixel, tseng_get_pixel, paradise_get_pixel};

// Chip modes by chip: Video7 (BIOS AX=6F05h, BL=mode), Tseng, Paradise (BIOS set-mode).
// Tseng's 640x400 and Paradise's 800x600 enter the chip's 640x480 mode.
constexpr std::array<uint8_t, CHIPS> CHIP_640X400 = {0x66, 0x2E, 0x5E};
// With Tseng chosen, element 1 is 0x2E, which enter_super_vga passes to bios_set_video_mode after
// it has set mode 13h.
constexpr std::array<uint8_t, CHIPS> CHIP_640X480 = {0x67, 0x2E, 0x5F};
constexpr std::array<uint8_t, CHIPS> CHIP_800X600 = {0x69, 0x30, 0x5F};

// clang-format off
}  // namespace

// A row's position is its mode number, one less than the number typed after M: M5 is the fifth
// row, EGA 640x350. Inserting or reordering rows therefore renumbers the switches. A row width of
// 0 makes set_geometry leave screen_row_width as it was, and a PCX type of -1 leaves the toolkit's
// type alone. The mode cell is read for GRAPHICS_LIBRARY and BIOS entries; enter_super_vga sets
// mode 19 itself.
constexpr DisplayModeRow DISPLAY_MODE_ROWS[DISPLAY_MODES] = {
//   label            family  entry             mode  chip modes    width height col  row  mono   chip lacks   palette          first  map                      shuffle           options      pcx by chip    gif       pik             prompt         walk                 rows                    step top  put                          get
    {" 320x200 ",     "CGA",  GRAPHICS_LIBRARY, 4,    NO_CHIP,      320,  200,   4,   320, false, ALL_CHIPS,   EGA_STANDARD,    false, IDENTITY,                NEVER,            OPTIONS_NONE, {0, 0, 0},    GIF_CGA4, DISPLAY_MEMORY, IMAGE,         EVERY_SECOND_ROW,    CGA_INTENSITY_PATTERNS, 4,   1,   put_all(dot_put_pixel),      get_all(read_dot)},
    {" 640x200-BW ",  "CGA",  GRAPHICS_LIBRARY, 6,    NO_CHIP,      640,  200,   2,   640, false, ALL_CHIPS,   EGA_STANDARD,    false, IDENTITY,                NEVER,            OPTIONS_NONE, {1, 1, 1},    GIF_MONO, DISPLAY_MEMORY, IMAGE,         EVERY_SECOND_ROW,    CGA_BLACK_WHITE,        2,   1,   put_all(dot_put_pixel),      get_all(read_dot)},
    {" 320x200 ",     "EGA",  GRAPHICS_LIBRARY, 13,   NO_CHIP,      320,  200,   16,  320, false, ALL_CHIPS,   EGA_STANDARD,    true,  USER,                    ALWAYS,           OPTIONS_NONE, {2, 2, 2},    GIF_16,   PLANES,         IMAGE,         EVERY_SECOND_ROW,    EGA_WIDE_CELLS,         4,   0,   put_all(dot_put_pixel),      get_all(read_dot)},
    {" 640x200 ",     "EGA",  GRAPHICS_LIBRARY, 14,   NO_CHIP,      640,  200,   16,  640, false, ALL_CHIPS,   EGA_STANDARD,    false, USER,                    ALWAYS,           OPTIONS_NONE, {3, 3, 3},    GIF_16,   PLANES,         IMAGE,         EVERY_SECOND_ROW,    EGA_CELLS,              2,   1,   put_all(ega_put_pixel),      get_all(read_dot)},
    {" 640x350 ",     "EGA",  BIOS,             0x10, NO_CHIP,      640,  350,   16,  640, false, ALL_CHIPS,   EGA_OPTIMISABLE, false, IDENTITY_WHEN_OPTIMISED, UNLESS_OPTIMISED, OPTIONS_EGA,  {5, 5, 5},    GIF_16,   PLANES,         IMAGE,         SEVEN_OF_EIGHT_ROWS, EGA_CELLS_ART_3,        2,   1,   put_all(ega_put_pixel),      get_all(read_dot)},
    {" 320x200x256 ", "VGA",  GRAPHICS_LIBRARY, 19,   NO_CHIP,      320,  200,   256, 0,   false, ALL_CHIPS,   VGA_256,         false, IDENTITY,                NEVER,            OPTIONS_ALL,  {8, 8, 8},    GIF_256,  PLANES,         IMAGE,         VGA_200_LINES,       VGA_PIXELS_STRETCHED,   2,   0,   put_all(vga256_put_pixel),   get_all(vga256_get_pixel)},
    {" 640x480x16 ",  "VGA",  GRAPHICS_LIBRARY, 18,   NO_CHIP,      640,  480,   16,  0,   false, ALL_CHIPS,   VGA_16,          false, IDENTITY_WHEN_OPTIMISED, UNLESS_OPTIMISED, OPTIONS_16,   {7, 7, 7},    GIF_16,   PLANES,         IMAGE,         VGA_480_LINES,       VGA_CELLS_3_2,          2,   0,   put_all(dot_put_pixel),      get_all(read_dot)},
    {" 640x400 ",     "VGA+", SUPER_VGA,        19,   CHIP_640X400, 640,  400,   256, 640, false, NO_TSENG,    SUPER_VGA_256,   false, IDENTITY,                NEVER,            OPTIONS_ALL,  {19, -1, 16}, GIF_256,  SUPER_VGA_ROWS, IMAGE,         SVGA_400_LINES,      SVGA_640_BY_CELL,       1,   0,   SVGA_PUT,                    SVGA_GET},
    {" 640x480 ",     "VGA+", SUPER_VGA,        19,   CHIP_640X480, 640,  480,   256, 640, false, ALL_CHIPS,   SUPER_VGA_256,   false, USER,                    NEVER,            OPTIONS_ALL,  {20, 12, 17}, GIF_256,  SUPER_VGA_ROWS, IMAGE,         SVGA_480_LINES,      SVGA_640_BY_COLUMN,     1,   1,   SVGA_PUT,                    SVGA_GET},
    {" 800x600 ",     "VGA+", SUPER_VGA,        19,   CHIP_800X600, 800,  600,   256, 800, false, NO_PARADISE, SUPER_VGA_256,   false, USER,                    NEVER,            OPTIONS_ALL,  {21, 13, -1}, GIF_256,  SUPER_VGA_ROWS, DOTS,          SVGA_600_LINES,      SVGA_800_CELLS,         1,   0,   SVGA_PUT,                    SVGA_GET},
    {" HERC ",        "CGA",  ModeEntry::HERCULES, 0, NO_CHIP,      720,  348,   2,   720, true,  ALL_CHIPS,   EGA_STANDARD,    false, IDENTITY,                NEVER,            OPTIONS_NONE, {9, 9, 9},    GIF_MONO, DISPLAY_MEMORY, HERCULES_PAGE, HERCULES_CELL_ROWS,  HERCULES_CELLS,         2,   0,   put_all(herc_put_pixel),     get_all(herc_get_pixel)},
};
// A number outside the modes: not entered, not drawn; the writers take their defaults.
constexpr DisplayModeRow NO_DISPLAY_MODE =
    {"",              "",     ModeEntry::NONE,           0,    NO_CHIP,      0,    0,     0,   0,   false, ALL_CHIPS,   SUPER_VGA_256,   false, USER,                    NEVER,            OPTIONS_NONE, {-1, -1, -1}, GIF_256,  PLANES,         IMAGE,         ModeWalk::NONE,      RowDrawing::NONE,       0,   0,   put_all(put_nothing),        get_all(get_nothing)};
// clang-format on

int chip_index(Chip chip)
{
    // Callers use the result as an array index after testing for a negative one, so both bounds
    // matter: a Chip made from a stray number must give -1, not an index past the end.
    return int(chip) >= 0 && int(chip) < CHIPS ? int(chip) : -1;
}

// The row's options are a bit set in which bit k stands for ColorOption number k. With options of
// binary 101, option 2 shifts down to 1 and is offered, while option 1 shifts down to binary 10,
// whose low bit is 0, and is not.
bool offers_option(const DisplayModeRow& mode, ColorOption option)
{
    const int k = int(option);
    // The range is tested before the shift because shifting by a negative or too large count is
    // undefined in C++.
    return k >= 0 && k < COLOR_OPTIONS && (mode.options >> k & 1) != 0;
}

// For callers that hold a mode number; one that already has the row avoids the lookup by calling
// the other overload.
bool offers_option(DisplayMode mode, ColorOption option) { return offers_option(mode_row(mode), option); }
