// The user's choices (Settings) and the run-time flags (RunState): one
// process-wide record each, read by every part of the program.
#pragma once

#include <cstdint>

constexpr int PATHLENGTH = 67;   // 66 characters and the terminator
constexpr int NAMELENGTH = 79;   // picture_name: 78 characters and the terminator

// Flags are 16-bit: 0 false, any other value true; the program stores -1.
constexpr int16_t TRUE_FLAG = -1;

struct Settings {
    int16_t zoom_mode;             // 0 ZOOM, 1 SCREEN RES, 2 POSTAGE STAMP
    int16_t display_mode;          // 0..10
    int16_t pattern;               // 0 Dithered, 1 Line Art
    int16_t bright_adjustment;     // quarter units, -20..20
    int16_t bright_column;         // bright_adjustment / 2 + 13
    int16_t diffusion_adjustment;  // 0..10
    int16_t color_option;          // 0..5
    int16_t optimize_palette;      // color_option is 0 or 5
    int16_t expanded_vga;          // 0 Video7, 1 Tseng, 2 Paradise
    int16_t output_type;           // 0 PIK, 1 PCX, 2 GIF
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
    char start_dir[PATHLENGTH];
    char picture_name[NAMELENGTH];
};

extern Settings settings;
extern RunState run_state;

// Both records back to their start-up defaults (the paths empty until start-up fills them).
void reset_settings();

// Whoever sets these keeps the derived field in step.
void set_bright_adjustment(int16_t quarters);   // and bright_column
void set_color_option(int16_t option);          // and optimize_palette

// Label tables of the control screen buttons.
extern const char* const DISPLAY_MODE_LABELS[11];
extern const char* const DISPLAY_MODE_ROWS[11];
extern const char* const COLOR_OPTION_LINE1[6];
extern const char* const COLOR_OPTION_LINE2[6];
extern const char* const ZOOM_LABELS[3];
extern const char* const PATTERN_LABELS[2];
extern const char* const EXPANDED_VGA_LABELS[3];
extern const char* const OUTPUT_TYPE_LABELS[3];
extern const char* const DIFFUSION_LABELS[11];
extern const char* const BRIGHTNESS_SCALE;
