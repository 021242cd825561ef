// The pixel routines of each adapter (the display-mode table's columns) and
// the geometry of the mode on the screen.
#pragma once

#include <cstdint>

#include "platform/machine.h"

using PutPixelRoutine = void (*)(int16_t x, int16_t y, int16_t colour);
using GetPixelRoutine = int16_t (*)(int16_t x, int16_t y);

// Display memory of the Hercules graphics page (720 x 348, four banks of 8 KB).
constexpr uint16_t HERCULES_SEGMENT = 0xB000;
constexpr unsigned HERCULES_PAGE_BYTES = 32768;

// Geometry of the mode last entered by set_display_mode.
extern int16_t screen_row_width;   // pixels a row; the Super VGA linear address uses it
extern int16_t screen_max_x;
extern int16_t screen_max_y;

// The video BIOS dot services (int 10h AH=0Ch / 0Dh, page 0).
void write_dot(int16_t x, int16_t y, int16_t colour);
int16_t read_dot(int16_t x, int16_t y);
// read_dot for dots 0 .. count - 1 of row y, in one step.
void read_dot_row(int16_t y, int count, uint8_t* out);

// One-byte I/O port access. Inline, so that a pixel routine's constant
// ports reach the bus as constants (it serves the VGA's busiest ones inline).
[[gnu::always_inline]] inline void port_out(uint16_t port, uint8_t value) { port_out8(port, value); }
[[gnu::always_inline]] inline uint8_t port_in(uint16_t port) { return port_in8(port); }

// The routines behind put_pixel and get_pixel (the table's columns).
void dot_put_pixel(int16_t x, int16_t y, int16_t colour);   // write_dot with the colour's low four bits
void vga256_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t vga256_get_pixel(int16_t x, int16_t y);
void put_nothing(int16_t x, int16_t y, int16_t colour);
int16_t get_nothing(int16_t x, int16_t y);
void ega_put_pixel(int16_t x, int16_t y, int16_t colour);
void herc_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t herc_get_pixel(int16_t x, int16_t y);
void video7_select_bank(uint16_t bank);
void video7_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t video7_get_pixel(int16_t x, int16_t y);
void tseng_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t tseng_get_pixel(int16_t x, int16_t y);
void paradise_put_pixel(int16_t x, int16_t y, int16_t colour);
int16_t paradise_get_pixel(int16_t x, int16_t y);

// Pixels x .. x + count - 1 of row y through one pair of routines, as
// get_pixel_row and put_pixel_run (display_modes.h) describe; the Super VGA
// routines move a bank at a time, write mode 2, the BIOS dots and the
// Hercules page a byte at a time, the others go pixel by pixel.
// Whether `put` writes a run in one step (mode 13h, the Super VGA routines,
// write mode 2, the BIOS dots and the Hercules page); the others put a run
// pixel by pixel.
bool pixel_runs_in_one_step(PutPixelRoutine put);
void get_row_with(GetPixelRoutine get, int16_t x, int16_t y, int count, uint8_t* out);
void put_run_with(PutPixelRoutine put, GetPixelRoutine get, int16_t x, int16_t y, int count, const int16_t* colours);
