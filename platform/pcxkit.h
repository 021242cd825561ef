// The PCX toolkit: display types, writing a screen rectangle as a ZSoft PCX
// file (version 5), writing a palette into a PCX file, reading a PCX file's
// palette and showing a PCX file, and the palette save area hooked into the
// video BIOS (so the toolkit knows the EGA palette registers the program set).
//
// Results are 0 or a negative error code.
#pragma once

#include <cstdint>

constexpr int PCX_OK = 0;
constexpr int PCX_ERR_OPEN = -1;      // file cannot be opened or created
constexpr int PCX_ERR_WRITE = -2;     // a write fell short (disk full)
constexpr int PCX_ERR_FORMAT = -3;    // not a PCX file, not one for this display type, or a rectangle off its screen
constexpr int PCX_ERR_TYPE = -4;      // display type outside 0..21
constexpr int PCX_ERR_READ = -5;      // a read fell short (a file cut off)

// 0 CGA 320x200x4, 1 CGA 640x200x2, 2 EGA 320x200x16, 3 EGA 640x200x16,
// 4 EGA 640x350x2, 5 EGA 640x350x16, 6 VGA 640x480x2, 7 VGA 640x480x16,
// 8 VGA 320x200x256, 9 Hercules 720x348x2, 10 Tseng 800x600x16,
// 11/12/13 Tseng 640x350/640x480/800x600x256, 14 Paradise 800x600x16,
// 15 Paradise 800x600x2, 16/17 Paradise 640x400/640x480x256,
// 18 Video7 800x600x16, 19/20/21 Video7 640x400/640x480/800x600x256.
constexpr int PCX_DISPLAY_TYPES = 22;

// Start-up: installs `work_buffer` (768 bytes) as the video BIOS's palette
// save area; it also receives palettes read from files.
int pcx_init(uint8_t* work_buffer);
// Shutdown: takes the save area out of the BIOS again.
int pcx_shutdown();

int pcx_set_display_type(int type);   // PCX_ERR_TYPE outside 0..21, the type is kept
int pcx_get_display_type();           // 0 after boot

// Creates `file_name` with the rectangle (inclusive corners) of display page
// `page`, for the current display type: its planes and bits per pixel, its
// screen size as the resolution, the colours the adapter shows for pixel
// values 0..15 in the header, and for 256-colour types 0Ch and the DAC
// (components x 4) after the picture.
int pcx_write_screen_file(const char* file_name, int x1, int y1, int x2, int y2, int page);
// Puts a palette into an existing file: for 256-colour types `palette` is
// 768 DAC components (0..63), stored x 4 after the 0Ch marker; for the others
// it is 16 palette register values, stored as the colours the type's monitor
// shows for them (EGA monitor: 0, 85, 170, 255 from two bits per component;
// the 200-line types' CGA monitor: intensity in bit 4).
int pcx_write_file_palette(int type, const char* file_name, const uint8_t* palette);
// Reads a file's palette in the same form (16 register values and an
// overscan of 0, or 768 DAC components). A bare file name that is not in the
// current directory is also looked for beside the program and in its data
// directory, where the start-up pictures are installed.
int pcx_read_file_palette(int type, const char* file_name, uint8_t* palette);
// Loads such a palette: the DAC for 256-colour types, the 16 palette
// registers and the overscan for the others (Hercules has none).
int pcx_set_palette(int type, const uint8_t* palette);
// Shows the file with its top-left corner at (x, y) of display page `page`;
// the file must be one for the current display type. Found as for
// pcx_read_file_palette.
int pcx_display_file(const char* file_name, int page, int x, int y);

// The palette save area: the 16 palette registers and overscan the video
// BIOS last set (mode set, AX=1000h, 1001h, 1002h); nullptr before pcx_init.
const uint8_t* pcx_palette_save_area();
