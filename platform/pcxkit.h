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
constexpr int PCX_ERR_FORMAT = -3;    // not a PCX file, or not one for this display type
constexpr int PCX_ERR_TYPE = -4;      // display type outside 0..21
constexpr int PCX_ERR_READ = -5;      // a read fell short

constexpr int PCX_DISPLAY_TYPES = 22;

// Start-up: installs the palette save area; `work_buffer` (768 bytes) receives palettes.
int pcx_init(uint8_t* work_buffer);
// Shutdown: restores the BIOS video save-pointer table.
int pcx_shutdown();

int pcx_set_display_type(int type);
int pcx_get_display_type();

int pcx_write_screen_file(const char* file_name, int x1, int y1, int x2, int y2, int page);
int pcx_write_file_palette(int type, const char* file_name, const uint8_t* palette);
int pcx_read_file_palette(int type, const char* file_name, uint8_t* palette);
int pcx_set_palette(int type, const uint8_t* palette);
int pcx_display_file(const char* file_name, int page, int x, int y);

// The palette save area: the 16 palette registers and overscan the video
// BIOS last set (int 10h AX=1000h / 1002h), kept by the BIOS hook.
const uint8_t* pcx_palette_save_area();
