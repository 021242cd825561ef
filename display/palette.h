// The program's copies of the colour registers (the VGA DAC and the EGA/VGA
// attribute palette), the fixed palettes, the grey ramps, and the palette
// adjustment the user applies to a converted picture (hue, saturation,
// value, invert, undo).
#pragma once

#include <array>
#include <cstdint>

// 256 entries of red, green, blue, each 0..63: what DAC register k receives.
extern std::array<uint8_t, 768> dac_table;
// EGA palette registers 0..15 and the overscan register.
extern std::array<uint8_t, 17> ega_palette_registers;
// 00h..0Fh, 00h: pixel value k selects DAC register k in the 16-colour modes.
extern const std::array<uint8_t, 17> identity_palette;
// The VGA BIOS's 256-colour palette, except entry 255 white.
extern const std::array<uint8_t, 768> default_dac_palette;

// Loads DAC registers 0..count-1 from dac_table (int 10h AX=1012h).
void load_dac(int count);
// The 16 palette registers and overscan from a 17-byte table (AX=1002h).
void set_all_palette_registers(const uint8_t* table);
// One palette register (AX=1000h).
void set_palette_register(uint8_t index, uint8_t value);

// levels <= 16: 16 greys 3, 7, ..., 63 repeated; otherwise 64 greys 0..63
// repeated; loads the first 16 or 64 registers.
void set_grey_ramp(int levels);
// default_dac_palette into dac_table and the DAC; in EGA 640 x 350 and VGA 640 x 480 x 16 also the identity palette.
void set_default_palette();

// Hue in degrees 0..360, or 361 for a grey; saturation and value 0..1.
struct HsvColour {
    double hue, saturation, value;
};
constexpr double GREY_HUE = 361.0;
// Components 0..63.
HsvColour rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue);
// Components 0..63, each component * 63 truncated toward zero.
void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue);

// Adjustment state, valid from one backup_palette to the next.
extern std::array<uint8_t, 768> palette_backup;    // dac_table when the adjusting began
extern std::array<HsvColour, 256> palette_hsv;     // PaletteHsv: the backed-up colours
extern double hue_shift;                           // 0..72, steps of 5 degrees
extern double saturation_adjust;                   // -20..20, twentieths
extern double value_adjust;                        // -20..20, twentieths
extern int16_t palette_inverted;                   // flag

void backup_palette();
// Hue steps +-1 or +-24; saturation and value steps +-1, +-99 (to the limit), 0 to leave alone.
void adjust_palette(int hue_step, int saturation_step, int value_step);
void toggle_invert();
void restore_palette();
