#include "convert/colour_reduction.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "display/palette.h"

#include <algorithm>
#include <cstring>

std::array<PaletteEntry, 256> palette_table;
std::array<ColourListEntry, 256> hue_list;
std::array<ColourListEntry, 256> saturation_list;
std::array<ColourListEntry, 256> value_list;
std::array<int16_t, 127> square_table;
std::array<uint16_t, COLOUR_CACHE_SIZE> colour_cache;
std::array<std::array<uint64_t, CELL_MEMO_SLOTS>, 2> cell_memo;
bool cell_memo_written = false;
std::array<int16_t, 256> palette_map;

const uint8_t herc_levels[7][6] = {
    {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
    {1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1}};

// The two error rows swap roles at every row step; only the part of a row
// that a conversion has written needs clearing, so each row remembers how far
// its entries may be nonzero.
static ErrorEntry error_row_a[ERROR_ROW_LENGTH];
static ErrorEntry error_row_b[ERROR_ROW_LENGTH];
ErrorEntry* current_error_row = error_row_a;
ErrorEntry* next_error_row = error_row_b;
static int32_t current_row_used = 0;   // entries from here on are zero
static int32_t next_row_used = 0;

static std::array<int16_t, 16> saved_palette_map;

void clear_colour_cache()
{
    colour_cache.fill(0);
    if (cell_memo_written) {
        for (auto& memo : cell_memo) memo.fill(0);
        cell_memo_written = false;
    }
}

void build_square_table()
{
    for (int d = -63; d <= 63; ++d) square_table[d + 63] = int16_t(4 * d * d);
}

void colour_hsv(uint8_t r, uint8_t g, uint8_t b, int16_t& hue, int16_t& saturation, int16_t& value)
{
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    value = int16_t((100 * max) >> 6);
    saturation = int16_t(max == 0 ? 0 : 100 * (max - min) / max);
    if (saturation == 0) {
        hue = NO_HUE;
        return;
    }
    // Sectors are 64 wide rather than 60: the whole hue circle runs from
    // about -64 to 304 before negative hues are folded up by 360.
    const int d = max - min;
    const int rc = ((max - r) * 64) / d;
    const int gc = ((max - g) * 64) / d;
    const int bc = ((max - b) * 64) / d;
    int h;
    if (r == max)
        h = bc - gc;
    else if (g == max)
        h = rc - bc + 120;
    else
        h = gc - rc + 240;
    if (h < 0) h += 360;
    hue = int16_t(h);
}

// By value, equal values keeping their order. A merge sort: any stable
// sort gives the one order, and 256 entries take an insertion sort about five times as long.
static void sort_list(std::array<ColourListEntry, 256>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const ColourListEntry& a, const ColourListEntry& b) { return a.value < b.value; });
}

void build_colour_lists(int16_t count)
{
    const int n = std::clamp<int>(count, 0, 256);
    for (int i = 0; i < n; ++i) {
        PaletteEntry& entry = palette_table[i];
        entry.code = uint16_t(i);
        // With a DAC palette, pixel value k selects DAC register k: the
        // attribute registers become the identity (overscan 16 when the
        // palette is larger than 16 colours).
        if (i < int(ega_palette_registers.size())) ega_palette_registers[i] = uint8_t(i);
        entry.red = dac_table[3 * i] & 0x3F;
        entry.green = dac_table[3 * i + 1] & 0x3F;
        entry.blue = dac_table[3 * i + 2] & 0x3F;
        int16_t hue, saturation, value;
        colour_hsv(entry.red, entry.green, entry.blue, hue, saturation, value);
        hue_list[i] = {uint8_t(i), hue};
        saturation_list[i] = {uint8_t(i), saturation};
        value_list[i] = {uint8_t(i), value};
    }
    // VGA 640 x 480 x 16 has 16 colours and searches them all; it never uses the lists.
    if (current_mode().palette == PaletteKind::VGA_16) return;
    // All 256 positions are sorted: above `count` the entries of an earlier
    // palette stay in the lists.
    sort_list(hue_list);
    sort_list(saturation_list);
    sort_list(value_list);
}

namespace {

// An entry's rank in a search: its distance, then its distance in red and
// green alone. A distance is below 2^16 and its red and green part below
// 2^15, so a rank orders first by distance and then, between equal
// distances, by the red-green part: the entry nearer in red and green
// together wins a tie.
uint32_t rank(uint8_t r, uint8_t g, uint8_t b, const PaletteEntry& p)
{
    const uint32_t red_green = uint32_t(square(r - p.red) + square(g - p.green));
    const uint32_t d = red_green + uint32_t(square(b - p.blue));
    return d << 15 | red_green;
}

// The running state of one search: the rank of the best entry so far and
// the entry. Only an entry of a lower rank replaces it, so among entries of
// one rank the first is kept. The search starts below START_DISTANCE.
struct Search {
    uint8_t r, g, b;
    uint32_t best = uint32_t(START_DISTANCE) << 15;
    int result = -1;

    // true when entry e is an exact match and the search is over
    bool consider(int e)
    {
        const uint32_t k = rank(r, g, b, palette_table[e]);
        if (k < best) {
            best = k;
            result = e;
        }
        return k == 0;
    }
};

bool search_list(Search& search, const std::array<ColourListEntry, 256>& list, int16_t range)
{
    // Positions 0 and 255 are never searched.
    for (int p = 1; p <= 254 && list[p].value < range; ++p)
        if (search.consider(list[p].index)) return true;
    return false;
}

// Eight 16-bit lanes (one register of entries), four of them, and four
// 32-bit ones: whole 128-bit registers, which every x86-64 has.
constexpr int LANES = 8;
using Lanes16 = int16_t __attribute__((vector_size(2 * LANES)));
using Half16 = int16_t __attribute__((vector_size(LANES)));
using Lanes32 = int32_t __attribute__((vector_size(2 * LANES)));

// Palette entries in the order a search measures them, their components
// a lane each, in whole registers of entries: lanes past the last entry
// repeat it, and a later copy of an entry never wins over the entry itself.
template <int registers>
struct EntryLanes {
    static constexpr int SIZE = registers * LANES;
    std::array<uint8_t, SIZE> index;
    alignas(16) std::array<int16_t, SIZE> red, green, blue;

    void set(int position, int e)
    {
        const PaletteEntry& p = palette_table[size_t(e)];
        index[size_t(position)] = uint8_t(e);
        red[size_t(position)] = p.red;
        green[size_t(position)] = p.green;
        blue[size_t(position)] = p.blue;
    }
};

// The first of `count` entries (from `from` on in `entries`, in their
// order) of the least rank, and its rank. Components are 0..63, where
// 4 d^2 is square(d), at most 15,876, and a red-green distance at most
// 31,752: both fit a 16-bit lane; a rank, below 2^31, fits a signed 32-bit
// one. Each lane keeps its least rank and the register it first met it in;
// the answer is the earliest entry among the lanes of the least.
template <int registers>
std::pair<int, int32_t> least_ranked(const EntryLanes<registers>& entries, int from, int count, uint8_t r, uint8_t g,
                                     uint8_t b)
{
    const Lanes16 red = Lanes16{} + int16_t(r), green = Lanes16{} + int16_t(g), blue = Lanes16{} + int16_t(b);
    auto lanes_at = [from](const std::array<int16_t, EntryLanes<registers>::SIZE>& components, int k) {
        Lanes16 v;
        std::memcpy(&v, &components[size_t(from + k * LANES)], sizeof v);
        return v;
    };
    // The lower and the upper four entries of a register, each lane with its least and where it was.
    struct Half {
        Lanes32 least = Lanes32{} + INT32_MAX;
        Lanes32 first = Lanes32{};
        void take(Half16 red_green16, Half16 blue16, Lanes32 position, Lanes32 valid)
        {
            const Lanes32 red_green = __builtin_convertvector(red_green16, Lanes32);
            const Lanes32 rank = (red_green + __builtin_convertvector(blue16, Lanes32)) << 15 | red_green;
            const Lanes32 lower = (rank < least) & valid;
            least = (rank & lower) | (least & ~lower);
            first = (position & lower) | (first & ~lower);
        }
    };
    Half low, high;
    const Lanes32 lane_number = {0, 1, 2, 3};
    const int whole = count / LANES;
    auto measure = [&](int k, int valid_lanes) {
        const Lanes16 dr = lanes_at(entries.red, k) - red, dg = lanes_at(entries.green, k) - green,
                      db = lanes_at(entries.blue, k) - blue;
        const Lanes16 red_green = (dr * dr + dg * dg) << 2;
        const Lanes16 blue_part = (db * db) << 2;
        const Lanes32 position = lane_number + k * LANES;
        low.take(__builtin_shufflevector(red_green, red_green, 0, 1, 2, 3),
                 __builtin_shufflevector(blue_part, blue_part, 0, 1, 2, 3), position, lane_number < valid_lanes);
        high.take(__builtin_shufflevector(red_green, red_green, 4, 5, 6, 7),
                  __builtin_shufflevector(blue_part, blue_part, 4, 5, 6, 7), position + 4,
                  lane_number + 4 < valid_lanes);
    };
    for (int k = 0; k < whole; ++k) measure(k, LANES);
    if (count % LANES != 0) measure(whole, count % LANES);
    int32_t smallest = INT32_MAX;
    for (int lane = 0; lane < 4; ++lane) smallest = std::min({smallest, low.least[lane], high.least[lane]});
    int position = INT32_MAX;
    for (int lane = 0; lane < 4; ++lane) {
        if (low.least[lane] == smallest) position = std::min(position, low.first[lane]);
        if (high.least[lane] == smallest) position = std::min(position, high.first[lane]);
    }
    return {entries.index[size_t(from + position)], smallest};
}

// Palette entries 0..15, read again whenever the table's first 16 entries
// differ from the ones they were read from. All zero at start-up, as the table is.
struct FirstSixteen {
    std::array<PaletteEntry, 16> read_from{};
    EntryLanes<2> lanes;
};
FirstSixteen first_sixteen;

const EntryLanes<2>& first_sixteen_entries()
{
    static_assert(sizeof(PaletteEntry) == 8, "entries compared as bytes have no padding");
    FirstSixteen& f = first_sixteen;
    if (std::memcmp(f.read_from.data(), palette_table.data(), sizeof f.read_from) != 0) {
        std::copy_n(palette_table.begin(), 16, f.read_from.begin());
        for (int i = 0; i < 16; ++i) f.lanes.set(i, i);
    }
    return f.lanes;
}

// The entries of the hue list in its order, as a circle: positions 256 on
// repeat the list's start, so that every window of the hue search lies in
// one piece. Read again whenever the palette or the list differ from the
// ones they were read from.
constexpr int HUE_WINDOW_ENTRIES = 2 * HUE_WINDOW;
struct HueCircle {
    std::array<PaletteEntry, 256> palette_read{};
    std::array<ColourListEntry, 256> list_read{};
    bool read = false;
    EntryLanes<(256 + HUE_WINDOW_ENTRIES + LANES - 1) / LANES> lanes;
};
HueCircle hue_circle;

const HueCircle& hue_circle_entries()
{
    static_assert(sizeof(ColourListEntry) == 4, "entries compared as bytes have no padding");
    HueCircle& h = hue_circle;
    if (!h.read || std::memcmp(h.palette_read.data(), palette_table.data(), sizeof h.palette_read) != 0 ||
        std::memcmp(h.list_read.data(), hue_list.data(), sizeof h.list_read) != 0) {
        h.palette_read = palette_table;
        h.list_read = hue_list;
        h.read = true;
        for (int i = 0; i < h.lanes.SIZE; ++i) h.lanes.set(i, hue_list[size_t(i & 255)].index);
    }
    return h;
}

// The 100 entries around hue's place in the hue list, three more above than
// below; the list is a circle.
void search_hue_window(Search& search, int16_t hue)
{
    int p = 128;
    int step = 128;
    while (step != 0) {
        const int16_t v = hue_list[p].value;
        if (v < hue) {
            step /= 2;
            p += step;
        } else if (v > hue) {
            step /= 2;
            p -= step;
        } else {
            break;
        }
    }
    const int first = p - HUE_WINDOW + 3;
    // The window's answer is its first entry of the least rank, the one a
    // search measuring entry after entry keeps.
    const auto [nearest, rank] =
        least_ranked(hue_circle_entries().lanes, (first + 256) & 255, HUE_WINDOW_ENTRIES, search.r, search.g, search.b);
    if (uint32_t(rank) < search.best) {
        search.best = uint32_t(rank);
        search.result = nearest;
    }
}

}  // namespace

uint8_t nearest_colour(uint8_t r, uint8_t g, uint8_t b, int16_t ncolours)
{
    if (settings.color_option == ColorOption::GRAYS_64 && offers_option(settings.display_mode, ColorOption::GRAYS_64))
        return uint8_t((r + g + b) / 3);   // the grey level is the index into the 64-grey ramp

    // The 16-colour search measures every entry, and when none lies within
    // the starting distance takes the nearest of the same 16: either way the
    // first entry of the least rank.
    if (ncolours == 16) return uint8_t(least_ranked(first_sixteen_entries(), 0, 16, r, g, b).first);

    Search search{r, g, b};
    int16_t hue, saturation, value;
    colour_hsv(r, g, b, hue, saturation, value);
    if (value < DARK_VALUE_LIMIT)
        search_list(search, value_list, DARK_VALUE_RANGE);
    else if (saturation < GREY_SATURATION_LIMIT)
        search_list(search, saturation_list, GREY_SATURATION_RANGE);
    else
        search_hue_window(search, hue);
    if (search.result < 0) {
        // Nothing of the searched slice came within the starting distance:
        // take the nearest entry of the whole palette.
        Search all{r, g, b};
        all.best = UINT32_MAX;
        for (int i = 0; i < 256; ++i)
            if (all.consider(i)) break;
        return uint8_t(all.result);
    }
    return uint8_t(search.result);
}

uint8_t remember_nearest(uint8_t r, uint8_t g, uint8_t b, int16_t ncolours)
{
    const uint8_t index = nearest_colour(r, g, b, ncolours);
    colour_cache[colour_cache_key(r, g, b)] = uint16_t(0x8000 + index);
    return index;
}

static void add_error(ErrorEntry& entry, int red, int green, int blue)
{
    // 8-bit stores: the sums wrap as the hardware bytes did.
    entry.red = int8_t(uint8_t(entry.red + red));
    entry.green = int8_t(uint8_t(entry.green + green));
    entry.blue = int8_t(uint8_t(entry.blue + blue));
}

void diffuse_cell_error(int16_t x, int16_t xstep, int16_t len, int red_error, int green_error, int blue_error,
                        int diffusion)
{
    const int er = int16_t(int16_t(red_error / len) * diffusion);
    const int eg = int16_t(int16_t(green_error / len) * diffusion);
    const int eb = int16_t(int16_t(blue_error / len) * diffusion);
    add_error(current_error_row[x + xstep], er / 2, eg / 2, eb / 2);
    add_error(next_error_row[x], er / 2, eg / 2, eb / 2);
    add_error(next_error_row[x + xstep], er, eg, eb);
    current_row_used = std::max<int32_t>(current_row_used, x + xstep + 1);
    next_row_used = std::max<int32_t>(next_row_used, x + xstep + 1);
}

// Entries are written only by diffuse_cell_error, which widens the row's
// extent: clearing each row up to its extent leaves both rows all zero, as a
// clear of the whole rows does, without touching pages no conversion wrote.
void reset_error_rows()
{
    std::memset(current_error_row, 0, size_t(current_row_used) * sizeof(ErrorEntry));
    std::memset(next_error_row, 0, size_t(next_row_used) * sizeof(ErrorEntry));
    current_row_used = 0;
    next_row_used = 0;
}

void advance_error_rows()
{
    std::swap(current_error_row, next_error_row);
    std::memset(next_error_row, 0, size_t(current_row_used) * sizeof(ErrorEntry));
    current_row_used = next_row_used;
    next_row_used = 0;
}

void pattern_cell(int16_t n, uint8_t first, uint8_t second, uint8_t* cell)
{
    static const uint8_t thresholds2[2] = {11, 21};
    static const uint8_t thresholds3[3] = {8, 16, 24};
    const uint8_t* thresholds = n == 2 ? thresholds2 : thresholds3;
    const int entries = n == 2 ? 2 : 3;
    for (int k = 0; k < entries; ++k) {
        cell[k] = 0;
        if (first > thresholds[k]) cell[k] |= 2;
        if (second > thresholds[k]) cell[k] |= 1;
    }
}

uint8_t line_art_cga4(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t((r > 31 ? 2 : 0) + (g > 31 || b > 31 ? 1 : 0));
}

uint8_t line_art_mono(uint8_t r, uint8_t g, uint8_t b)
{
    return r + g + b > 93 ? 1 : 0;
}

// The EGA colour of the default order by its intensity, red, green and blue bits.
uint8_t line_art_ega(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t((r > 31 ? 4 : 0) + (g > 31 ? 2 : 0) + (b > 31 ? 1 : 0) + (r + g + b > 93 ? 8 : 0));
}

int16_t herc_level(uint8_t r, uint8_t g, uint8_t b)
{
    const int s = r + g + b;
    if (s > 160) return 6;
    if (s > 130) return 5;
    if (s > 104) return 4;
    if (s > 78) return 3;
    if (s > 52) return 2;
    if (s > 28) return 1;
    return 0;
}

void prepare_palette_map()
{
    std::copy_n(palette_map.begin(), 16, saved_palette_map.begin());
    const PaletteMapUse use = current_mode().palette_map;
    if (use == PaletteMapUse::IDENTITY ||
        (use == PaletteMapUse::IDENTITY_WHEN_OPTIMISED && settings.color_option == ColorOption::OPTIMIZE))
        for (int i = 0; i < 16; ++i) palette_map[i] = int16_t(i);
}

void restore_palette_map()
{
    std::copy_n(saved_palette_map.begin(), 16, palette_map.begin());
}

// The entries of the start-up state that are not zero.
static void set_start_up_tables()
{
    build_square_table();   // a constant of the program: start-up builds it once
    for (int i = 0; i < 256; ++i) palette_map[i] = int16_t(i);
    for (int i = 0; i < 16; ++i) saved_palette_map[i] = int16_t(i);
}

static void reset_colour_reduction()
{
    palette_table.fill(PaletteEntry{});
    hue_list.fill(ColourListEntry{});
    saturation_list.fill(ColourListEntry{});
    value_list.fill(ColourListEntry{});
    hue_circle.read = false;
    clear_colour_cache();
    // Whole rows: a test may have written entries past the extents.
    std::memset(error_row_a, 0, sizeof error_row_a);
    std::memset(error_row_b, 0, sizeof error_row_b);
    current_error_row = error_row_a;
    next_error_row = error_row_b;
    current_row_used = 0;
    next_row_used = 0;
    set_start_up_tables();
}
// The records hold their start-up state before any code runs. Their storage
// starts out zero, so start-up writes only the rest: the colour cache and the
// error rows stay untouched pages until a conversion clears them.
static const bool colour_reduction_initialised = (set_start_up_tables(), true);
PAVO_STATE_RESET(reset_colour_reduction);
