// Palette optimisation: the 16-colour EGA palette (standard order, or the
// EGA colours the picture uses most) and the VGA palette of 16 or 256 DAC
// colours chosen from a centre-weighted histogram of the picture.
#pragma once

#include <array>
#include <cstdint>

// A candidate colour of the VGA selection; an empty slot holds FFFFh, 0.
struct PaletteCandidate {
    uint16_t colour;
    uint16_t count;
};
constexpr int CANDIDATE_SLOTS = 256;
using CandidateList = std::array<PaletteCandidate, CANDIDATE_SLOTS>;

constexpr uint16_t EGA_BLACK_COUNT = 30000;
constexpr uint16_t HISTOGRAM_CAP = 3000;
constexpr int16_t START_TOLERANCE_16 = 37;
constexpr int16_t START_TOLERANCE_256 = 11;

// The 6-bit EGA code of a colour word: the top two bits of each component.
uint8_t ega_code(uint16_t colour_word);
// EGA palette register value of three 2-bit levels.
uint8_t ega_register_value(int16_t red_level, int16_t green_level, int16_t blue_level);

// The 16 EGA colours: with `optimise` the most frequent of the picture's
// (a histogram of the sample window), else the default ones. -1 when the
// user aborted during the histogram, else 0.
int16_t build_ega_palette(bool optimise);
// True when colour word c lies nearer than t to a standard colour or a candidate.
bool too_close(uint16_t c, int16_t t, const CandidateList& candidates);
// ncolours 16 (VGA 640 x 480 x 16) or 256; -1 when the user aborted after the histogram,
// else the result of loading the DAC.
int16_t optimise_vga_palette(int16_t ncolours);
