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

enum class OutputType : int16_t { PIK, PCX, GIF };

// The palette option button.
enum class ColorOption : int16_t { OPTIMIZE, DEFAULT, GRAYS_64, GRAYS_16, LOAD_DAC, SAVE_DAC };
constexpr int COLOR_OPTIONS = 6;

struct Settings {
    int16_t zoom_mode;             // 0 ZOOM, 1 SCREEN RES, 2 POSTAGE STAMP
    DisplayMode display_mode;
    int16_t pattern;               // 0 Dithered, 1 Line Art
    int16_t bright_adjustment;     // quarter units, -20..20
    int16_t bright_column;         // bright_adjustment / 2 + 13
    int16_t diffusion_adjustment;  // 0..10
    ColorOption color_option;
    int16_t optimize_palette;      // color_option is OPTIMIZE or SAVE_DAC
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
    char picture_name[NAMELENGTH];
};

extern Settings settings;
extern RunState run_state;

// Both records back to their start-up defaults (the paths empty until start-up fills them).
void reset_settings();

// Whoever sets these keeps the derived field in step.
void set_bright_adjustment(int16_t quarters);   // and bright_column
void set_color_option(ColorOption option);      // and optimize_palette

// Label tables of the control screen buttons (the mode buttons' labels are
// in the display-mode table).
extern const char* const COLOR_OPTION_LINE1[6];
extern const char* const COLOR_OPTION_LINE2[6];
extern const char* const ZOOM_LABELS[3];
extern const char* const PATTERN_LABELS[2];
extern const char* const EXPANDED_VGA_LABELS[3];
extern const char* const OUTPUT_TYPE_LABELS[3];
extern const char* const DIFFUSION_LABELS[11];
extern const char* const BRIGHTNESS_SCALE;
