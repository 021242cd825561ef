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

// The 16 standard EGA colours by their codes, in the default order.
static const uint8_t DEFAULT_EGA_CODES[16] = {0, 2, 8, 10, 32, 34, 36, 42, 21, 23, 29, 31, 53, 55, 61, 63};

int16_t build_ega_palette()
{
    for (int i = 0; i < 64; ++i) {
        palette_table[i].code = uint16_t(i);
        palette_table[i].count = 0;
        palette_table[i].order = 63;
    }
    auto first = palette_table.begin();
    if (settings.optimize_palette) {
        dos_printf("working");
        const ViewRect w = sample_window;
        for (int y = w.first_row; y < w.last_row - 2; y += 2) {
            dos_printf(".");
            SourceRow row{int16_t(y)};
            for (int x = w.first_column; x < w.last_column - 2; x += 2) {
                uint16_t& count = palette_table[ega_code(row.word(int16_t(x)))].count;
                if (count < 0xFFFF) ++count;   // a large picture must not wrap a colour's count to nothing
            }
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
    if (current_mode().palette == PaletteKind::EGA_OPTIMISABLE && settings.optimize_palette) set_all_palette_registers(ega_palette_registers.data());
    win_clear(BLACK, BLACK);   // removes the progress marks: the whole screen back to the black of the mode set
    return 0;
}

namespace {

// Eight 16-bit lanes: two registers of any x86-64, or one of most others.
using Lanes = int16_t __attribute__((vector_size(16)));
constexpr int LANES = int(sizeof(Lanes) / sizeof(int16_t));

// The colours of the candidate slots alone, a register of them at a time.
using CandidateColours = std::array<uint16_t, CANDIDATE_SLOTS>;
static_assert(CANDIDATE_SLOTS % LANES == 0);

bool any_lane(Lanes v)
{
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The 15 standard colours after black as 5-bit components, one colour a lane.
struct StandardLanes {
    Lanes red[2], green[2], blue[2];
};
StandardLanes standard_lanes()
{
    StandardLanes s{};
    for (int i = 1; i < 16; ++i) {
        const uint8_t* e = &default_dac_palette[3 * i];
        s.red[(i - 1) / 8][(i - 1) % 8] = int16_t(e[0] / 2);
        s.green[(i - 1) / 8][(i - 1) % 8] = int16_t(e[1] / 2);
        s.blue[(i - 1) / 8][(i - 1) % 8] = int16_t(e[2] / 2);
    }
    // The unused lane repeats the last colour, which changes no answer.
    s.red[1][7] = s.red[1][6];
    s.green[1][7] = s.green[1][6];
    s.blue[1][7] = s.blue[1][6];
    return s;
}

// too_close with the candidates' colours on their own.
bool too_close_to(uint16_t c, int16_t t, const CandidateColours& colours)
{
    const int R = (c >> 10) & 31, G = (c >> 5) & 31, B = c & 31;
    // 5-bit components differ by 31 at most, where square(d) is 4 d^2 and
    // three of them stay below 11,533: every distance fits a 16-bit lane.
    const Lanes red = Lanes{} + int16_t(R), green = Lanes{} + int16_t(G), blue = Lanes{} + int16_t(B);
    const Lanes tolerance = Lanes{} + t;
    auto distance = [&](Lanes r, Lanes g, Lanes b) {
        const Lanes dr = r - red, dg = g - green, db = b - blue;
        return (dr * dr + dg * dg + db * db) << 2;
    };
    if (current_mode().palette == PaletteKind::VGA_16) {
        if (R + G + B <= 4) return true;   // black is entry 0 already
    } else {
        // The 16 standard colours stay in the palette; their 6-bit components halve to 5 bits.
        static const StandardLanes standard = standard_lanes();
        Lanes near = {};
        for (int k = 0; k < 2; ++k)
            near |= distance(standard.red[k], standard.green[k], standard.blue[k]) < tolerance;
        if (any_lane(near)) return true;
    }
    // No distance is below a tolerance of 0 or less.
    if (t <= 0) return false;
    // All slots are compared, with no stop at the first near one: the answer
    // is the same, and a loop without exits compares a register of slots at
    // once. An empty slot holds colour FFFFh, -1 in a lane.
    Lanes near = {};
    for (int k = 0; k < CANDIDATE_SLOTS; k += LANES) {
        Lanes v;
        std::memcpy(&v, &colours[size_t(k)], sizeof v);
        near |= (v != -1) & (distance((v >> 10) & 31, (v >> 5) & 31, v & 31) < tolerance);
    }
    return any_lane(near);
}

}  // namespace

bool too_close(uint16_t c, int16_t t, const CandidateList& candidates)
{
    CandidateColours colours;
    for (int i = 0; i < CANDIDATE_SLOTS; ++i) colours[size_t(i)] = candidates[size_t(i)].colour;
    return too_close_to(c, t, colours);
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
        for (int x = x0 + 1; x < x1 - 1; x += 2) {
            const uint16_t p = row.word(int16_t(x)) & 0x7FFF;
            if (count[p] >= HISTOGRAM_CAP) continue;
            count[p] += 1;
            if (quarter_row && qx0 < x && x < qx1) count[p] += 1;
            if (third_row && tx0 < x && x < tx1) count[p] += 1;
        }
    }
}

// Passes over all colours with a tolerance relaxed by one each time, until
// `ncolours` colours have been accepted or the tolerance is down to 1.
void select_candidates(CandidateList& slots, int16_t ncolours)
{
    slots.fill(PaletteCandidate{0xFFFF, 0});
    CandidateColours colours;   // the slots' colours, kept alongside for too_close
    colours.fill(0xFFFF);
    const uint16_t* count = histogram();
    int found = 0;
    int m = 0;   // the slot replaced next: the one with the smallest count
    int16_t t = ncolours == 16 ? START_TOLERANCE_16 : START_TOLERANCE_256;
    while (found < ncolours) {
        if (t <= 1) break;
        t -= 1;
        for (int c = 0; c < 0x8000; ++c) {
            if (!(count[c] > slots[m].count) || too_close_to(uint16_t(c), t, colours)) continue;
            found += 1;
            if (found % 4 == 1) dos_printf(".");
            slots[m] = {uint16_t(c), count[c]};
            colours[size_t(m)] = uint16_t(c);
            for (int j = 0; j < CANDIDATE_SLOTS; ++j)
                if (int16_t(slots[j].count) < int16_t(slots[m].count)) m = j;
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
