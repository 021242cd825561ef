#include "convert/palette_optimise.h"

#include "convert/colour_reduction.h"
#include "convert/ordered_sort.h"
#include "convert/source_pixels.h"
#include "convert/views.h"
#include "core/settings.h"
#include "core/services.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/dos.h"
#include "platform/winlib.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

uint8_t ega_code(uint16_t colour_word)
{
    return uint8_t(((colour_word >> 13) & 3) * 16 + ((colour_word >> 8) & 3) * 4 + ((colour_word >> 3) & 3));
}

// Register bits: 5 secondary red, 4 secondary green, 3 secondary blue,
// 2 red, 1 green, 0 blue. Level 1 is the secondary (one-third) bit, level 2
// the primary (two-thirds) bit, level 3 both.
uint8_t ega_register_value(int16_t red_level, int16_t green_level, int16_t blue_level)
{
    static const uint8_t red_bits[4] = {0x00, 0x20, 0x04, 0x24};
    static const uint8_t green_bits[4] = {0x00, 0x10, 0x02, 0x12};
    static const uint8_t blue_bits[4] = {0x00, 0x08, 0x01, 0x09};
    return uint8_t(red_bits[red_level & 3] | green_bits[green_level & 3] | blue_bits[blue_level & 3]);
}

namespace {

// Calls f(word) for the colour words of columns from, from + 2, ...
// below to, in order, as row.word reads them. While the reader holds the row
// its words are read straight from the held row: f reads no pixel itself,
// so the reader loads nothing meanwhile and the held row stays the same.
template <typename F>
void for_every_second_word(SourceRow& row, int from, int to, F&& f)
{
    int x = from;
    while (x < to) {
        const uint16_t* held = row.pixels.held_words(int16_t(x), 0);
        if (held == nullptr) {
            f(row.word(int16_t(x)));
            x += 2;
            continue;
        }
        const int held_to = int(std::min<int64_t>(to, row.pixels.held_end));
        for (; x < held_to; x += 2) f(held[x]);
    }
}

}  // namespace

// The 16 standard EGA colours by their codes, in the default order.
static const uint8_t DEFAULT_EGA_CODES[16] = {0, 2, 8, 10, 32, 34, 36, 42, 21, 23, 29, 31, 53, 55, 61, 63};

int16_t build_ega_palette(bool optimise)
{
    for (int i = 0; i < 64; ++i) {
        palette_table[i].code = uint16_t(i);
        palette_table[i].count = 0;
        palette_table[i].order = 63;
    }
    auto first = palette_table.begin();
    if (optimise) {
        dos_printf("working");
        const ViewRect w = sample_window;
        // Counted in full, and held at FFFFh in the table as each row ends:
        // a large picture must not wrap a colour's count to nothing.
        std::array<uint32_t, 64> counts{};
        for (int y = w.first_row; y < w.last_row - 2; y += 2) {
            dos_printf(".");
            SourceRow row{int16_t(y)};
            for_every_second_word(row, w.first_column, w.last_column - 2,
                                  [&counts](uint16_t word) { ++counts[ega_code(word)]; });
            for (int i = 0; i < 64; ++i) palette_table[i].count = uint16_t(std::min<uint32_t>(counts[i], 0xFFFF));
            if (poll_abort_or_save() != 0) return -1;
        }
        palette_table[0].count = EGA_BLACK_COUNT;   // black is always chosen
        ordered_sort(first, first + 64,
                         [](const PaletteEntry& a, const PaletteEntry& b) { return a.count > b.count; });
        ordered_sort(first, first + 16,
                         [](const PaletteEntry& a, const PaletteEntry& b) { return a.code < b.code; });
    } else {
        for (int key = 0; key < 16; ++key) palette_table[DEFAULT_EGA_CODES[key]].order = uint8_t(key);
        ordered_sort(first, first + 64,
                         [](const PaletteEntry& a, const PaletteEntry& b) { return a.order < b.order; });
    }
    for (int i = 0; i < 16; ++i) {
        PaletteEntry& entry = palette_table[i];
        const int r = (entry.code >> 4) & 3, g = (entry.code >> 2) & 3, b = entry.code & 3;
        ega_palette_registers[i] = ega_register_value(int16_t(r), int16_t(g), int16_t(b));
        entry.red = uint8_t(16 * r);
        entry.green = uint8_t(16 * g);
        entry.blue = uint8_t(16 * b);
    }
    ega_palette_registers[16] = 0;   // overscan
    // Only the 640 x 350 mode shows an optimised choice; elsewhere the
    // registers keep the standard colours the mode set gave them.
    if (current_mode().palette == PaletteKind::EGA_OPTIMISABLE && optimise) set_all_palette_registers(ega_palette_registers.data());
    win_clear(BLACK, BLACK);   // removes the progress marks: the whole screen back to the black of the mode set
    return 0;
}

namespace {

// A set of colour words: bit (c & 31) of word c >> 5, so that the 32 blues
// of one red and green share a word. 4 KB, on the stack.
using ColourSet = std::array<uint32_t, 1024>;

void add_colour(ColourSet& set, uint16_t c) { set[size_t(c >> 5) & 1023] |= 1u << (c & 31); }
void remove_colour(ColourSet& set, uint16_t c) { set[size_t(c >> 5) & 1023] &= ~(1u << (c & 31)); }

// The largest k with k * k <= n (n small: the loop runs a few times).
int square_root_floor(int n)
{
    int k = 0;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}

// True when a colour of the set lies nearer to c than t: 4 (dr^2 + dg^2 + db^2) < t
// on the 5-bit components. Rather than measuring every member, the query
// looks at the members that could be near: for each red and green within
// reach, the blues within the reach left form one run of bits of one word.
bool set_has_colour_near(const ColourSet& set, uint16_t c, int16_t t)
{
    if (t <= 0) return false;   // no distance is below a tolerance of 0 or less
    // 4 d < t for whole numbers d and t >= 1 is d <= (t - 1) / 4; no two
    // colours lie further apart than 3 x 31^2.
    const int reach = std::min((t - 1) / 4, 3 * 31 * 31);
    const int R = (c >> 10) & 31, G = (c >> 5) & 31, B = c & 31;
    const int red_reach = square_root_floor(reach);
    for (int r = std::max(R - red_reach, 0); r <= std::min(R + red_reach, 31); ++r) {
        const int left_after_red = reach - (r - R) * (r - R);
        const int green_reach = square_root_floor(left_after_red);
        for (int g = std::max(G - green_reach, 0); g <= std::min(G + green_reach, 31); ++g) {
            const int blue_reach = square_root_floor(left_after_red - (g - G) * (g - G));
            const int low = std::max(B - blue_reach, 0), high = std::min(B + blue_reach, 31);
            // Bits low..high of the word.
            const uint32_t run = (0xFFFFFFFFu >> (31 - (high - low))) << low;
            if (set[size_t(r * 32 + g)] & run) return true;
        }
    }
    return false;
}

// The colours too_close measures against besides the candidates: the 15
// standard colours after black, which stay in a 256-colour palette, their
// 6-bit components halved to 5 bits. VGA 640 x 480 x 16 keeps only black, which it
// tests on its own.
void add_standard_colours(ColourSet& set)
{
    if (current_mode().palette == PaletteKind::VGA_16) return;
    for (int i = 1; i < 16; ++i) {
        const uint8_t* e = &default_dac_palette[3 * i];
        add_colour(set, uint16_t((e[0] / 2) << 10 | (e[1] / 2) << 5 | (e[2] / 2)));
    }
}

// too_close with the set of the candidates' colours and the standard colours.
bool too_close_in(uint16_t c, int16_t t, const ColourSet& chosen)
{
    if (current_mode().palette == PaletteKind::VGA_16 && ((c >> 10) & 31) + ((c >> 5) & 31) + (c & 31) <= 4)
        return true;   // black is entry 0 already
    return set_has_colour_near(chosen, c, t);
}

}  // namespace

bool too_close(uint16_t c, int16_t t, const CandidateList& candidates)
{
    ColourSet chosen{};
    add_standard_colours(chosen);
    for (const PaletteCandidate& slot : candidates)
        if (slot.colour != 0xFFFF) add_colour(chosen, slot.colour);
    return too_close_in(c, t, chosen);
}

namespace {

// The histogram borrows the storage of the colour cache, which the driver has emptied.
uint16_t* histogram() { return colour_cache.data(); }

// Counts every second pixel of every second row of sample_window; pixels
// near the centre count up to three times.
void count_colours()
{
    const ViewRect w = sample_window;
    const int x0 = w.first_column, y0 = w.first_row, x1 = w.last_column, y1 = w.last_row;
    const int wd = x1 - x0 - 1, ht = y1 - y0 - 1;
    const int qx0 = x0 + wd / 4, qx1 = x1 - wd / 4, qy0 = y0 + ht / 4, qy1 = y1 - ht / 4;
    const int tx0 = x0 + wd / 3, tx1 = x1 - wd / 3, ty0 = y0 + ht / 3, ty1 = y1 - ht / 3;
    uint16_t* count = histogram();
    for (int y = (y0 % 2 != 0) ? y0 + 1 : y0; y < y1; y += 2) {
        if (y % 20 == 0) dos_printf(".");
        const bool quarter_row = qy0 < y && y < qy1;
        const bool third_row = ty0 < y && y < ty1;
        SourceRow row{int16_t(y)};
        // A pixel's weight changes only where the quarter or the third
        // rectangle begins or ends: the row goes by runs of one weight.
        for (int x = x0 + 1; x < x1 - 1;) {
            const int weight = 1 + (quarter_row && qx0 < x && x < qx1) + (third_row && tx0 < x && x < tx1);
            int end = x1 - 1;
            for (const int edge : {qx0 + 1, qx1, tx0 + 1, tx1})
                if (edge > x) end = std::min(end, edge);
            for_every_second_word(row, x, end, [&](uint16_t word) {
                const uint16_t p = word & 0x7FFF;
                // Below the cap a count takes the whole weight, which may take it past the cap.
                if (count[p] < HISTOGRAM_CAP) count[p] = uint16_t(count[p] + weight);
            });
            // The next run starts at the first column of the step at or after end.
            x += (end - x + 1) / 2 * 2;
        }
    }
}

// The colours the histogram counted at least once.
ColourSet counted_colours()
{
    const uint16_t* count = histogram();
    ColourSet counted{};
    for (int word = 0; word < 1024; ++word) {
        const uint16_t* blues = count + word * 32;
        // Most reds and greens of a picture have no blue at all: 32 counts
        // of nothing are 64 bytes of zeros, tested 8 at a time.
        uint64_t any = 0;
        for (int b = 0; b < 32; b += 4) {
            uint64_t four;
            std::memcpy(&four, blues + b, sizeof four);
            any |= four;
        }
        if (any == 0) continue;
        uint32_t bits = 0;
        for (int b = 0; b < 32; ++b) bits |= uint32_t(blues[b] != 0) << b;
        counted[size_t(word)] = bits;
    }
    return counted;
}

// The slot replaced after slot m took a colour: the first slot with the
// smallest count when that is smaller than slot m's, else m again. Counts
// are compared as signed 16-bit numbers.
int next_slot(const std::array<int16_t, CANDIDATE_SLOTS>& counts, int m)
{
    int16_t least = INT16_MAX;
    for (const int16_t c : counts) least = std::min(least, c);
    if (!(least < counts[size_t(m)])) return m;
    return int(std::find(counts.begin(), counts.end(), least) - counts.begin());
}

// Passes over all colours with a tolerance relaxed by one each time, until
// `ncolours` colours have been accepted or the tolerance is down to 1.
// A colour the histogram never counted cannot beat any slot's count, so the
// passes visit only the counted ones, still in order of colour word.
void select_candidates(CandidateList& slots, int16_t ncolours)
{
    slots.fill(PaletteCandidate{0xFFFF, 0});
    std::array<int16_t, CANDIDATE_SLOTS> counts{};   // the slots' counts, kept alongside for next_slot
    // The slots' colours and the standard colours. A slot's colour is
    // never near a standard colour nor another slot's, a colour being at
    // distance 0 from itself: replacing it removes it alone from the set.
    ColourSet chosen{};
    add_standard_colours(chosen);
    const ColourSet counted = counted_colours();
    const uint16_t* count = histogram();
    int found = 0;
    int m = 0;   // the slot replaced next: the one with the smallest count
    int16_t t = ncolours == 16 ? START_TOLERANCE_16 : START_TOLERANCE_256;
    while (found < ncolours) {
        if (t <= 1) break;
        t -= 1;
        for (int word = 0; word < 1024; ++word) {
            for (uint32_t bits = counted[size_t(word)]; bits != 0; bits &= bits - 1) {
                const uint16_t c = uint16_t(word * 32 + std::countr_zero(bits));
                if (!(count[c] > slots[m].count) || too_close_in(c, t, chosen)) continue;
                found += 1;
                if (found % 4 == 1) dos_printf(".");
                if (slots[m].colour != 0xFFFF) remove_colour(chosen, slots[m].colour);
                slots[m] = {c, count[c]};
                add_colour(chosen, c);
                counts[size_t(m)] = int16_t(count[c]);
                m = next_slot(counts, m);
            }
        }
    }
    ordered_sort(slots.begin(), slots.end(), [](const PaletteCandidate& a, const PaletteCandidate& b) {
        return int16_t(a.count) > int16_t(b.count);
    });
}

void set_dac_entry(int k, uint8_t r, uint8_t g, uint8_t b)
{
    dac_table[3 * k] = r;
    dac_table[3 * k + 1] = g;
    dac_table[3 * k + 2] = b;
}

void set_dac_from_slot(int k, const PaletteCandidate& slot)
{
    if (slot.colour == 0xFFFF)
        set_dac_entry(k, 62, 62, 62);
    else
        set_dac_entry(k, uint8_t(2 * ((slot.colour >> 10) & 31)), uint8_t(2 * ((slot.colour >> 5) & 31)),
                      uint8_t(2 * (slot.colour & 31)));
}

}  // namespace

int16_t optimise_vga_palette(int16_t ncolours)
{
    dos_printf("working\n");
    count_colours();
    if (poll_abort_or_save() != 0) return -1;

    static CandidateList slots;
    select_candidates(slots, ncolours);

    if (ncolours == 16) {
        set_dac_entry(0, default_dac_palette[0], default_dac_palette[1], default_dac_palette[2]);
        for (int k = 1; k < 16; ++k) set_dac_from_slot(k, slots[k - 1]);
    } else {
        for (int k = 0; k < 16 * 3; ++k) dac_table[k] = default_dac_palette[k];
        for (int k = 16; k < 256; ++k) set_dac_from_slot(k, slots[k - 16]);
    }
    set_dac_entry(ncolours - 1, 63, 63, 63);
    build_colour_lists(ncolours);
    set_display_mode();   // clears the progress marks
    load_dac(ncolours);
    return 0;
}
