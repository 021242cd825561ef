// The picture on the PC's monitors: the current mode's display memory seen
// through the attribute palette and the DAC (VGA), or in the phosphor colour
// of a monochrome monitor (Hercules), as an RGB image; PNG screenshots of it;
// and the code page 437 fonts the text modes are drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;          // width * height * 3 bytes, rows top to bottom
    const uint8_t* pixel(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

enum class Phosphor { green, amber, white };

struct RenderOptions {
    bool cursor_on = true;             // the blinking cursor in its lit phase
    bool blink_on = true;              // blinking characters in their lit phase
    Phosphor phosphor = Phosphor::green;
};

// The monitor of the display the PC is showing (video_visible_display()).
RgbImage render_display(const RenderOptions& options = {});
// The VGA's monitor: text modes 720 x 400 (360 x 400 in 40 columns), graphics
// modes at their own resolution.
RgbImage render_vga(const RenderOptions& options = {});
// The monochrome monitor on the Hercules card: 720 x 348 graphics, or mode 7
// text in 9 x 16 cells (720 x 400).
RgbImage render_hercules(const RenderOptions& options = {});

// What the visible monitor shows for a text cell's attribute: its two
// colours and whether it is underlined (the Hercules card's MDA attributes).
// `blink_enabled`: attribute bit 7 blinks rather than brightening the background.
struct TextCellColours {
    std::array<uint8_t, 3> fg, bg;
    bool underline;
};
// The colours of all 256 attributes, indexed by the attribute byte.
using TextCellColourTable = std::array<TextCellColours, 256>;
TextCellColourTable text_cell_colours(bool blink_enabled, const RenderOptions& options = {});

// An 8-bit VGA colour of a 6-bit DAC entry.
inline uint8_t dac_to_8bit(uint8_t six) { return uint8_t((six & 0x3F) * 255 / 63); }
// The RGB the VGA shows for 16-colour pixel value `value` (through the
// attribute palette and colour select into the DAC).
std::array<uint8_t, 3> vga_colour_of_pixel(uint8_t value);

// Writes the image as an 8-bit RGB PNG. False (and nothing left behind) when
// it cannot, with the reason in `reason` when one is asked for.
bool write_png(const char* path, const RgbImage& image, std::string* reason = nullptr);

// The code page 437 glyphs, 256 characters of `height` rows (8 or 16), one
// byte a row, bit 7 the leftmost dot. Loaded on first use from the console
// fonts of the Debian package console-data (PAVO_FONT_DIR overrides the
// directory). Ends the run with a MachineFault that says what is missing
// when the fonts cannot be read.
const uint8_t* cp437_glyphs(int height);
// True when both fonts can be loaded; otherwise `error` says why.
bool cp437_fonts_available(std::string& error);
