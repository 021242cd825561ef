// Entering the display mode of the settings, and writing and reading one
// pixel in it. What each mode is stands in the display-mode table.
#pragma once

#include <cstdint>

#include "display/mode_table.h"
#include "platform/machine.h"

// Display memory of the Hercules graphics page (720 x 348, four banks of 8 KB).
constexpr uint16_t HERCULES_SEGMENT = 0xB000;
constexpr unsigned HERCULES_PAGE_BYTES = 32768;

// Geometry of the mode last entered by set_display_mode.
extern int16_t screen_row_width;   // pixels a row; the Super VGA linear address uses it
extern int16_t screen_max_x;
extern int16_t screen_max_y;

// Enters settings.display_mode: 1 done, -1 failure ("Error in VGA Init" on
// the standard output).
int16_t set_display_mode();

// No clipping: callers keep to 0..screen_max_x, 0..screen_max_y. The low
// byte of `colour` is the pixel value.
void put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t get_pixel(int16_t x, int16_t y);
// Pixels x .. x + count - 1 of row y in one step: the display memory and
// the chip's registers end as get_pixel or put_pixel on each pixel in turn
// leaves them (the Super VGA modes move a bank at a time).
void get_pixel_row(int16_t x, int16_t y, int count, uint8_t* out);
void put_pixel_run(int16_t x, int16_t y, int count, const int16_t* colours);
// The routines put_pixel and get_pixel call for the present mode and chip,
// for a loop over many pixels that leaves the settings as they are.
PutPixelRoutine put_pixel_routine();
GetPixelRoutine get_pixel_routine();

// The video BIOS dot services (int 10h AH=0Ch / 0Dh, page 0).
void write_dot(int16_t x, int16_t y, int16_t colour);
int16_t read_dot(int16_t x, int16_t y);
// read_dot for dots 0 .. count - 1 of row y, in one step.
void read_dot_row(int16_t y, int count, uint8_t* out);

// One-byte I/O port access. Inline, so that a pixel routine's constant
// ports reach the bus as constants (it serves the VGA's busiest ones inline).
[[gnu::always_inline]] inline void port_out(uint16_t port, uint8_t value) { port_out8(port, value); }
[[gnu::always_inline]] inline uint8_t port_in(uint16_t port) { return port_in8(port); }

// The PCX toolkit's display type for a display mode and chip family, or -1
// where the toolkit keeps the type it has.
int pcx_type_for_mode(DisplayMode display_mode, Chip expanded_vga);
// Selects pcx_type_for_mode(settings.display_mode, settings.expanded_vga) in the toolkit.
void set_pcx_display_type();

// The routines behind put_pixel and get_pixel (the table's columns).
void dot_put_pixel(int16_t x, int16_t y, int16_t colour);   // write_dot with the colour's low four bits
void vga256_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t vga256_get_pixel(int16_t x, int16_t y);
void put_nothing(int16_t x, int16_t y, int16_t colour);
int16_t get_nothing(int16_t x, int16_t y);
void ega_put_pixel(int16_t x, int16_t y, int16_t colour);
void herc_init();
void herc_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t herc_get_pixel(int16_t x, int16_t y);
void video7_select_bank(uint16_t bank);
void video7_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t video7_get_pixel(int16_t x, int16_t y);
void tseng_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t tseng_get_pixel(int16_t x, int16_t y);
void paradise_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t paradise_get_pixel(int16_t x, int16_t y);
