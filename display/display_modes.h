// Entering the display mode of the settings, and writing and reading one
// pixel in it. What each mode is stands in the display-mode table.
#pragma once

#include <cstdint>

#include "display/mode_table.h"
#include "display/pixels.h"
#include "platform/machine.h"

// Enters settings.display_mode: 1 done, -1 failure ("Error in VGA Init" on
// the standard output).
int16_t set_display_mode();

// No clipping: callers keep to 0..screen_max_x, 0..screen_max_y. The low
// byte of `colour` is the pixel value.
void put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t get_pixel(int16_t x, int16_t y);
// The routines put_pixel and get_pixel call for the present mode and chip,
// for a loop over many pixels that leaves the settings as they are.
PutPixelRoutine put_pixel_routine();
GetPixelRoutine get_pixel_routine();
// Pixels x .. x + count - 1 of row y in one step: the display memory and
// the chip's registers end as get_pixel or put_pixel on each pixel in turn
// leaves them (the Super VGA modes move a bank at a time).
void get_pixel_row(int16_t x, int16_t y, int count, uint8_t* out);
void put_pixel_run(int16_t x, int16_t y, int count, const int16_t* colours);

// The PCX toolkit's display type for a display mode and chip family, or -1
// where the toolkit keeps the type it has.
int pcx_type_for_mode(DisplayMode display_mode, Chip expanded_vga);
// Selects pcx_type_for_mode(settings.display_mode, settings.expanded_vga) in the toolkit.
void set_pcx_display_type();

// Hercules 720 x 348: the BIOS data area, configuration, mode and CRT
// controller set for graphics page 0.
void herc_init();

// Enters 80 x 25 text mode as start-up does: mode 3 cleared to white on blue
// on a colour adapter, otherwise mode 7.
void enter_text_mode();
