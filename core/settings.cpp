/*
 * A static initialiser runs reset_settings, which zeroes both process-wide records and then sets
 * their defaults. Brightness goes through its setter because two fields must agree. The label
 * tables are indexed by the stored values, so their order must follow the enums and constants.
 */
#include "core/settings.h"

#include <cstring>

Settings settings;
RunState run_state;

void reset_settings()
{
    // Holds only while the record has plain members; it also empties both paths.
    std::memset(&settings, 0, sizeof settings);
    settings.zoom_mode = ZOOM_MODE_ZOOM;
    settings.display_mode = DisplayMode::EGA_640X200;
    settings.pattern = PATTERN_DITHERED;
    // The setter makes bright_column 13, where memset left 0.
    set_bright_adjustment(0);
    settings.diffusion_adjustment = 0;
    set_color_option(ColorOption::OPTIMIZE);
    settings.expanded_vga = Chip::VIDEO7;
    settings.output_type = OutputType::PIK;

    // target_given and start_dir get their defaults from this zeroing alone.
    std::memset(&run_state, 0, sizeof run_state);
    run_state.mouse_present = 0;
    run_state.card_present = TRUE_FLAG;
    run_state.board_active = TRUE_FLAG;
    run_state.pal_video = 0;
    run_state.batch_mode = 0;
    run_state.preview_mode = 0;
    run_state.spot_meter_on = 0;
    run_state.crop_on = 0;
    run_state.palette_screen_open = 0;
    run_state.output_name_valid = 0;
}

// The records hold their defaults before any code runs.
static const bool settings_initialised = (reset_settings(), true);

void set_bright_adjustment(int16_t quarters)
{
    settings.bright_adjustment = quarters;
    // 20 gives 23, -20 gives 3, and -1, 0 and 1 share 13.
    settings.bright_column = int16_t(quarters / 2 + 13);   // C division truncates toward zero
}

void set_color_option(ColorOption option)
{
    settings.color_option = option;
}

const char* const COLOR_OPTION_LINE1[COLOR_OPTIONS] = {
    "  OPTIMIZE ", "  DEFAULT  ", "   VGA     ", "    VGA    ", "    VGA    ", "    VGA    "};
const char* const COLOR_OPTION_LINE2[COLOR_OPTIONS] = {
    "  PALETTE  ", "  PALETTE  ", " 64 GRAYS  ", "  16 GRAYS ", "  LOAD DAC ", "  SAVE DAC "};
const char* const ZOOM_LABELS[ZOOM_MODES] = {"     ZOOM    ", "  SCREEN RES ", "POSTAGE STAMP"};
const char* const PATTERN_LABELS[PATTERNS] = {"  Dithered   ", "  Line Art   "};
const char* const EXPANDED_VGA_LABELS[CHIPS] = {"   Video7   ", "   Tseng    ", "  Paradise  "};
const char* const DIFFUSION_LABELS[DIFFUSION_STEPS] = {
    "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "  8 ", "  9 ", " 10 "};
// Counted from 0, character 13 is the 0 mark and the 5s stand at 3 and 23, matching bright_column.
const char* const BRIGHTNESS_SCALE = "   5-4-3-2-1-0-1-2-3-4-5";
