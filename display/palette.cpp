// The colour registers' copies, grey ramps, the default palette, and the
// palette adjustment after a conversion.
#include "display/palette.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "display/mode_table.h"
#include "platform/bios.h"

#include <algorithm>

// Writing here shows nothing on the screen until load_dac sends the entries on.
std::array<uint8_t, 768> dac_table;
std::array<uint8_t, 17> ega_palette_registers;
const std::array<uint8_t, 17> identity_palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                  0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00};

// The IBM VGA's mode 13h palette: the 16 EGA colours, 16 greys, nine rings
// of 24 hues (high, medium and low intensity, each at high, medium and low
// saturation), then black; entry 255 is white here.
const std::array<uint8_t, 768> default_dac_palette = {
    0, 0, 0, 0, 0, 42, 0, 42, 0, 0, 42, 42, 42, 0, 0, 42, 0, 42, 42, 21, 0, 42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
    0, 0, 0, 5, 5, 5, 8, 8, 8, 11, 11, 11, 14, 14, 14, 17, 17, 17, 20, 20, 20, 24, 24, 24,
    28, 28, 28, 32, 32, 32, 36, 36, 36, 40, 40, 40, 45, 45, 45, 50, 50, 50, 56, 56, 56, 63, 63, 63,
    // high intensity, high saturation
    0, 0, 63, 16, 0, 63, 31, 0, 63, 47, 0, 63, 63, 0, 63, 63, 0, 47, 63, 0, 31, 63, 0, 16,
    63, 0, 0, 63, 16, 0, 63, 31, 0, 63, 47, 0, 63, 63, 0, 47, 63, 0, 31, 63, 0, 16, 63, 0,
    0, 63, 0, 0, 63, 16, 0, 63, 31, 0, 63, 47, 0, 63, 63, 0, 47, 63, 0, 31, 63, 0, 16, 63,
    // high intensity, medium saturation
    31, 31, 63, 39, 31, 63, 47, 31, 63, 55, 31, 63, 63, 31, 63, 63, 31, 55, 63, 31, 47, 63, 31, 39,
    63, 31, 31, 63, 39, 31, 63, 47, 31, 63, 55, 31, 63, 63, 31, 55, 63, 31, 47, 63, 31, 39, 63, 31,
    31, 63, 31, 31, 63, 39, 31, 63, 47, 31, 63, 55, 31, 63, 63, 31, 55, 63, 31, 47, 63, 31, 39, 63,
    // high intensity, low saturation
    45, 45, 63, 49, 45, 63, 54, 45, 63, 58, 45, 63, 63, 45, 63, 63, 45, 58, 63, 45, 54, 63, 45, 49,
    63, 45, 45, 63, 49, 45, 63, 54, 45, 63, 58, 45, 63, 63, 45, 58, 63, 45, 54, 63, 45, 49, 63, 45,
    45, 63, 45, 45, 63, 49, 45, 63, 54, 45, 63, 58, 45, 63, 63, 45, 58, 63, 45, 54, 63, 45, 49, 63,
    // medium intensity, high saturation
    0, 0, 28, 7, 0, 28, 14, 0, 28, 21, 0, 28, 28, 0, 28, 28, 0, 21, 28, 0, 14, 28, 0, 7,
    28, 0, 0, 28, 7, 0, 28, 14, 0, 28, 21, 0, 28, 28, 0, 21, 28, 0, 14, 28, 0, 7, 28, 0,
    0, 28, 0, 0, 28, 7, 0, 28, 14, 0, 28, 21, 0, 28, 28, 0, 21, 28, 0, 14, 28, 0, 7, 28,
    // medium intensity, medium saturation
    14, 14, 28, 17, 14, 28, 21, 14, 28, 24, 14, 28, 28, 14, 28, 28, 14, 24, 28, 14, 21, 28, 14, 17,
    28, 14, 14, 28, 17, 14, 28, 21, 14, 28, 24, 14, 28, 28, 14, 24, 28, 14, 21, 28, 14, 17, 28, 14,
    14, 28, 14, 14, 28, 17, 14, 28, 21, 14, 28, 24, 14, 28, 28, 14, 24, 28, 14, 21, 28, 14, 17, 28,
    // medium intensity, low saturation
    20, 20, 28, 22, 20, 28, 24, 20, 28, 26, 20, 28, 28, 20, 28, 28, 20, 26, 28, 20, 24, 28, 20, 22,
    28, 20, 20, 28, 22, 20, 28, 24, 20, 28, 26, 20, 28, 28, 20, 26, 28, 20, 24, 28, 20, 22, 28, 20,
    20, 28, 20, 20, 28, 22, 20, 28, 24, 20, 28, 26, 20, 28, 28, 20, 26, 28, 20, 24, 28, 20, 22, 28,
    // low intensity, high saturation
    0, 0, 16, 4, 0, 16, 8, 0, 16, 12, 0, 16, 16, 0, 16, 16, 0, 12, 16, 0, 8, 16, 0, 4,
    16, 0, 0, 16, 4, 0, 16, 8, 0, 16, 12, 0, 16, 16, 0, 12, 16, 0, 8, 16, 0, 4, 16, 0,
    0, 16, 0, 0, 16, 4, 0, 16, 8, 0, 16, 12, 0, 16, 16, 0, 12, 16, 0, 8, 16, 0, 4, 16,
    // low intensity, medium saturation
    8, 8, 16, 10, 8, 16, 12, 8, 16, 14, 8, 16, 16, 8, 16, 16, 8, 14, 16, 8, 12, 16, 8, 10,
    16, 8, 8, 16, 10, 8, 16, 12, 8, 16, 14, 8, 16, 16, 8, 14, 16, 8, 12, 16, 8, 10, 16, 8,
    8, 16, 8, 8, 16, 10, 8, 16, 12, 8, 16, 14, 8, 16, 16, 8, 14, 16, 8, 12, 16, 8, 10, 16,
    // low intensity, low saturation
    11, 11, 16, 12, 11, 16, 13, 11, 16, 15, 11, 16, 16, 11, 16, 16, 11, 15, 16, 11, 13, 16, 11, 12,
    16, 11, 11, 16, 12, 11, 16, 13, 11, 16, 15, 11, 16, 16, 11, 15, 16, 11, 13, 16, 11, 12, 16, 11,
    11, 16, 11, 11, 16, 12, 11, 16, 13, 11, 16, 15, 11, 16, 16, 11, 15, 16, 11, 13, 16, 11, 12, 16,
    // black, and white in the last entry
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63, 63, 63,
};

std::array<uint8_t, 768> palette_backup;
// adjust_palette starts from these colours each time, not from dac_table, so repeated steps add no
// rounding and a colour pushed to a limit comes back when the step is undone.
std::array<HsvColour, 256> palette_hsv;
double hue_shift;
double saturation_adjust;
double value_adjust;
int16_t palette_inverted;

namespace {

void reset_palette_state()
{
    dac_table.fill(0);
    ega_palette_registers.fill(0);
    palette_backup.fill(0);
    // The same triple rgb_to_hsv gives for black, so it agrees with the zeroed backup.
    palette_hsv.fill(HsvColour{GREY_HUE, 0.0, 0.0});
    hue_shift = 0;
    saturation_adjust = 0;
    value_adjust = 0;
    palette_inverted = 0;
}
PAVO_STATE_RESET(reset_palette_state);

// One of the saturation and value adjustments: 99 and -99 go to the limit,
// other steps move only while the sum stays within -20..20.
double step_adjustment(double adjustment, int step)
{
    // The two limit codes are tested first, since as ordinary steps their sums would mostly fall
    // outside the range and be ignored.
    if (step == 99) return 20;
    if (step == -99) return -20;
    double sum = adjustment + step;
    // A step that would overshoot is dropped, not shortened: 19 + 1 gives 20, but 20 + 1 leaves
    // 20. A step of 0 passes both tests and returns the old value.
    if (step > 0 && sum <= 20) return sum;
    if (step < 0 && sum >= -20) return sum;
    return adjustment;
}

}  // namespace

// The clamp keeps the block within the 256 entries dac_table holds; entry 0 always goes to
// register 0.
void load_dac(int count) { bios_set_dac_block(0, uint16_t(std::clamp(count, 0, 256)), dac_table.data()); }

// The table must hold 17 bytes. The call does not itself update ega_palette_registers.
void set_all_palette_registers(const uint8_t* table) { bios_set_all_palette_registers(table); }

void set_palette_register(uint8_t index, uint8_t value) { bios_set_palette_register(index, value); }

void set_grey_ramp(int levels)
{
    for (int k = 0; k < 256; ++k) {
        // With 16 levels, k = 0 gives 3, k = 15 gives 63 and k = 16 starts again at 3, so the
        // darkest grey is not full black. All 256 entries are filled although only the first 16 or
        // 64 are loaded.
        uint8_t grey = levels <= 16 ? uint8_t(4 * (k % 16) + 3) : uint8_t(k % 64);
        dac_table[k * 3] = dac_table[k * 3 + 1] = dac_table[k * 3 + 2] = grey;
    }
    load_dac(levels <= 16 ? 16 : 64);
}

void set_default_palette()
{
    dac_table = default_dac_palette;
    load_dac(256);
    // The 16-colour modes that load the DAC reach it through an identity attribute palette.
    const PaletteKind kind = current_mode().palette;
    // Without this the attribute registers would still redirect pixel values: with the usual EGA
    // value 14h in register 6, pixel 6 would show DAC register 20 instead of 6.
    if (kind == PaletteKind::EGA_OPTIMISABLE || kind == PaletteKind::VGA_16) set_all_palette_registers(identity_palette.data());
}

HsvColour rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue)
{
    const double r = red / 63.0, g = green / 63.0, b = blue / 63.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    // Black has max 0 and would divide by zero, so its saturation is set to 0 directly.
    HsvColour c{GREY_HUE, max == 0 ? 0.0 : (max - min) / max, max};
    // Greys leave here with GREY_HUE, before the divisions by d, which is 0 for them.
    if (c.saturation == 0) return c;
    const double d = max - min;
    // Each is a component's distance below the largest, scaled so that the largest gives 0 and the
    // smallest 1.
    const double rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
    double h;
    // Red, green and blue sit at 0, 2 and 4 in units of 60 degrees, and the difference moves the
    // hue up to one unit either way. For 63, 0, 16 it is about 0.746 - 1 = -0.254, or -15.2
    // degrees, which the wrap below turns into 344.8.
    if (r == max) h = bc - gc;
    else if (g == max) h = 2 + rc - bc;
    else h = 4 + gc - rc;
    h *= 60;
    if (h < 0) h += 360;
    c.hue = h;
    return c;
}

void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    double r, g, b;
    // The hue is not looked at here, so GREY_HUE never serves as an angle for a grey.
    if (saturation == 0) {
        r = g = b = value;
    } else {
        // 360 must become 0: otherwise i would be 6 and f 0, and the default case would give
        // magenta in place of red.
        double h = hue == 360 ? 0.0 : hue;
        h /= 60;
        int i = int(h);
        double f = h - i;
        double p = value * (1 - saturation);
        double q = value * (1 - saturation * f);
        // Within a sector p is the lowest component, q falls and t rises. Hue 30 at full
        // saturation and value has i = 0 and f = 0.5, so r = 1, g = t = 0.5, b = 0, stored as 63,
        // 31, 0.
        double t = value * (1 - saturation * (1 - f));
        switch (i) {
        case 0: r = value, g = t, b = p; break;
        case 1: r = q, g = value, b = p; break;
        case 2: r = p, g = value, b = t; break;
        case 3: r = p, g = q, b = value; break;
        case 4: r = t, g = p, b = value; break;
        default: r = value, g = p, b = q; break;
        }
    }
    // Clamped so that a value a hair outside 0..1 cannot wrap the 6-bit component.
    auto component = [](double c) { return uint8_t(std::clamp(c, 0.0, 1.0) * 63); };
    red = component(r);
    green = component(g);
    blue = component(b);
}

// Call this before the first adjust_palette on a new picture; the adjustments are relative to the
// colours saved here, and until then palette_hsv holds only black.
void backup_palette()
{
    palette_backup = dac_table;
    for (int k = 0; k < 256; ++k)
        palette_hsv[k] = rgb_to_hsv(dac_table[k * 3], dac_table[k * 3 + 1], dac_table[k * 3 + 2]);
    hue_shift = 0;
    saturation_adjust = 0;
    value_adjust = 0;
    palette_inverted = 0;
}

void adjust_palette(int hue_step, int saturation_step, int value_step)
{
    hue_shift += hue_step;
    // One correction is enough for steps up to 24: 60 + 24 = 84 becomes 12, and 0 - 1 becomes 71.
    // A sum of exactly 72 is kept and means a full turn.
    if (hue_shift > 72) hue_shift -= 72;
    else if (hue_shift < 0) hue_shift += 72;
    saturation_adjust = step_adjustment(saturation_adjust, saturation_step);
    value_adjust = step_adjustment(value_adjust, value_step);

    // With 16 colours, the entries from 16 up keep their present contents and are not sent.
    const int n = current_mode().palette == PaletteKind::VGA_16 ? 16 : 256;
    for (int k = 0; k < n; ++k) {
        const HsvColour& c = palette_hsv[k];
        double h = c.hue;
        if (hue_shift != 0) {
            // The turn is reduced before it meets the hue, so that a full turn
            // (72 steps) gives back the hue exactly, not one rounded twice.
            const double turn = 5 * hue_shift;
            h = c.hue + turn;
            // Hue 300 with 24 steps has a turn of 120; 420 is past the circle, so the result is
            // 300 - 240 = 60.
            if (h > 360) h = c.hue - (360 - turn);
            else if (h < 0) h = c.hue + (360 + turn);
        }
        double s = c.saturation;
        // Greys are left out because their hue is GREY_HUE: given any saturation, 361 degrees
        // would land in the default case and tint them red. For other colours 5 steps add 0.25, so
        // 0.5 becomes 0.75.
        if (saturation_adjust != 0 && c.saturation != 0) s = std::clamp(c.saturation + saturation_adjust / 20, 0.0, 1.0);
        double v = c.value;
        // Greys take part here: black with 10 steps becomes 0.5, stored as 31.
        if (value_adjust != 0) v = std::clamp(c.value + value_adjust / 20, 0.0, 1.0);
        hsv_to_rgb(h, s, v, dac_table[k * 3], dac_table[k * 3 + 1], dac_table[k * 3 + 2]);
    }
    if (palette_inverted) {
        // Inverting comes last, on entries just rebuilt from palette_hsv, so it is not applied on
        // top of an earlier inversion. The components are at most 63, so the subtraction cannot go
        // below 0.
        for (int i = 0; i < n * 3; ++i) dac_table[i] = uint8_t(63 - dac_table[i]);
        load_dac(n);
    }
    load_dac(n);
}

void toggle_invert()
{
    palette_inverted = palette_inverted ? 0 : TRUE_FLAG;
    // Zero steps keep the current adjustments and rebuild the table with the new flag.
    adjust_palette(0, 0, 0);
}

void restore_palette()
{
    // Copies the saved bytes back instead of converting from HSV, so the colours return exactly.
    // palette_hsv still describes the same backup, so adjusting can go on without another
    // backup_palette.
    dac_table = palette_backup;
    hue_shift = 0;
    saturation_adjust = 0;
    value_adjust = 0;
    palette_inverted = 0;
    load_dac(256);
}
