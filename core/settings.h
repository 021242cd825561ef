// The user's choices (Settings) and the run-time flags (RunState): one
// process-wide record each, read by every part of the program.
#pragma once

#include <cstdint>

constexpr int PATHLENGTH = 67;   // 66 characters and the terminator
constexpr int NAMELENGTH = 79;   // picture_name: 78 characters and the terminator

// Flags are 16-bit: 0 false, any other value true; the program stores -1.
constexpr int16_t TRUE_FLAG = -1;

// The choices below are stored as the 16-bit numbers PAVO.PRM and the switches
// give them (the switch and the file count from 1). What each display mode
// is and does stands in the display-mode table (display/mode_table.h).
enum class DisplayMode : int16_t {
    CGA_320X200, CGA_640X200, EGA_320X200, EGA_640X200, EGA_640X350, VGA_320X200,
    VGA_640X480, SVGA_640X400, SVGA_640X480, SVGA_800X600, HERCULES,
};
constexpr int DISPLAY_MODES = 11;

// The Super VGA chip family of the 256-colour modes.
enum class Chip : int16_t { VIDEO7, TSENG, PARADISE };
constexpr int CHIPS = 3;

// The output formats, in the order of their rows of OUTPUT_FORMATS.
enum class OutputType : int16_t { PIK, PCX, GIF };
constexpr int OUTPUT_TYPES = 3;

// The palette option button.
enum class ColorOption : int16_t { OPTIMIZE, DEFAULT, GRAYS_64, GRAYS_16, LOAD_DAC, SAVE_DAC };
constexpr int COLOR_OPTIONS = 6;

// Whether the palette option makes the palette from the picture.
constexpr bool option_optimises(ColorOption option)
{
    return option == ColorOption::OPTIMIZE || option == ColorOption::SAVE_DAC;
}

// The ZOOM button's choices (zoom_mode) and the Pattern button's (pattern),
// as PAVO.PRM and the switches count them less one.
constexpr int16_t ZOOM_MODE_ZOOM = 0, ZOOM_MODE_SCREEN_RES = 1, ZOOM_MODE_POSTAGE_STAMP = 2;
constexpr int ZOOM_MODES = 3;
constexpr int16_t PATTERN_DITHERED = 0, PATTERN_LINE_ART = 1;
constexpr int PATTERNS = 2;
constexpr int DIFFUSION_STEPS = 11;   // diffusion_adjustment 0..10

struct Settings {
    int16_t zoom_mode;             // ZOOM_MODE_*
    DisplayMode display_mode;
    int16_t pattern;               // PATTERN_*
    int16_t bright_adjustment;     // quarter units, -20..20
    int16_t bright_column;         // bright_adjustment / 2 + 13
    int16_t diffusion_adjustment;  // 0..10
    ColorOption color_option;
    Chip expanded_vga;
    OutputType output_type;
    char target_path[PATHLENGTH];
    char picture_path[PATHLENGTH];
};

struct RunState {
    int16_t mouse_present;
    int16_t card_present;
    int16_t board_active;
    int16_t pal_video;
    int16_t batch_mode;
    int16_t preview_mode;
    int16_t spot_meter_on;
    int16_t crop_on;
    int16_t palette_screen_open;
    int16_t output_name_valid;
    int16_t target_given;          // an O switch named target_path (the batch run writes there)
    char start_dir[PATHLENGTH];
};

extern Settings settings;
extern RunState run_state;

// Both records back to their start-up defaults (the paths empty until start-up fills them).
void reset_settings();

// Whoever sets the brightness keeps bright_column in step.
void set_bright_adjustment(int16_t quarters);   // and bright_column
void set_color_option(ColorOption option);

// Label tables of the control screen buttons (the mode buttons' labels are
// in the display-mode table, the output formats' in output/output_formats).
extern const char* const COLOR_OPTION_LINE1[COLOR_OPTIONS];
extern const char* const COLOR_OPTION_LINE2[COLOR_OPTIONS];
extern const char* const ZOOM_LABELS[ZOOM_MODES];
extern const char* const PATTERN_LABELS[PATTERNS];
extern const char* const EXPANDED_VGA_LABELS[CHIPS];
extern const char* const DIFFUSION_LABELS[DIFFUSION_STEPS];
extern const char* const BRIGHTNESS_SCALE;
