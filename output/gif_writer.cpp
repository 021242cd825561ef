// GIF87a writer.
//
// The picture is read back from the screen, so the file holds exactly the
// indices on display. LZW in three layers: the string table (gif_compress),
// the bit packer (gif_output_code, codes least significant bit first) and
// the sub-blocker (at most 255 data bytes behind each count byte).
#include "output/gif_writer.h"

#include "convert/colour_reduction.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "input/picture_name.h"
#include "platform/dos.h"
#include "platform/winlib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int GIF_MAX_BITS = 12;
// A data sub-block goes out once 254 whole bytes wait before a code (so it
// holds 254 or 255 bytes). A code therefore starts at most in byte 253, and
// the 4-byte store that packs it reaches byte 256 of the pack buffer.
constexpr unsigned SUB_BLOCK_THRESHOLD = 254;
constexpr unsigned SUB_BLOCK_MAX = 255;
constexpr unsigned PACK_BUFFER_SIZE = 260;
constexpr unsigned FILE_BUFFER_SIZE = 16384;

// The string table: each string is a known string (its code, the prefix)
// plus one pixel (the suffix), found by open addressing with linear probes
// in a table kept at most an eighth full (each probe that misses its first
// slot costs a wrong guess of the processor's: at a quarter full, about one
// pixel in sixteen of a photograph's did; the table's 128 KB cost no wait,
// as the next probe never waits on this one's load). A slot holds the
// string's key (prefix and suffix, 20 bits) above its code (12 bits); 0 is
// an empty slot, since codes below clear_code + 2 are never stored. Which code a string gets depends only on
// the order strings are added, not on where they sit.
constexpr int STRING_TABLE_BITS = 15;
constexpr uint32_t STRING_TABLE_SLOTS = 1u << STRING_TABLE_BITS;
static_assert(STRING_TABLE_SLOTS >= 8 * (GIF_MAX_CODE + 1));

inline uint32_t string_key(uint32_t prefix, uint32_t suffix) { return prefix << 8 | suffix; }
// A string's first slot is found from the slot its prefix sits in, not from
// the prefix's code: the slot is known as soon as its address is, so the
// next pixel's probe can be addressed while the processor still fetches the
// slot it guessed a hit in (a longer string, the usual case), and the
// compressor waits on a short sum a pixel rather than on the table.
// The pixels themselves, the strings of one pixel, sit in no slot: theirs
// are the numbers just past the table. Which slot a string takes changes
// nothing else: its code depends only on the order strings are added.
inline uint32_t pixel_slot(uint32_t pixel) { return STRING_TABLE_SLOTS + pixel; }
// A number for each pixel value, spread over the slots (splitmix64's mixer),
// and odd: then the strings of a run of one colour, each the one before
// and that colour again, walk every slot before any comes back (nine is 1
// modulo 4), where an even number could bring them round to a few slots.
constexpr std::array<uint32_t, 256> PIXEL_SPREAD = [] {
    std::array<uint32_t, 256> spread{};
    uint64_t x = 0;
    for (uint32_t& s : spread) {
        uint64_t z = (x += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        s = uint32_t(z ^ (z >> 31)) | 1;
    }
    return spread;
}();
// The first slot of the string (the string in slot `at`, suffix): nine
// times the slot (a single address computation) plus the suffix's number,
// which waits three steps where a multiplication and shift waited five.
// The nine keeps "ab" and "ba" after one string apart, which a plain sum
// would not; the strings miss their first slot about as often as with a
// multiplicative hash.
inline uint32_t string_home(uint32_t at, uint32_t suffix)
{
    return (at * 9 + PIXEL_SPREAD[suffix]) & (STRING_TABLE_SLOTS - 1);
}

// The string being extended: its code and the slot it sits in.
struct Known {
    uint32_t code, slot;
};

struct GifWriter {
    // The file, written through a staging buffer; `failed` at the first short write.
    int handle = -1;
    bool failed = false;
    std::array<uint8_t, FILE_BUFFER_SIZE> out{};
    unsigned out_count = 0;

    // The saved rectangle: its width, from column 0, and its first row, down to the screen's last.
    int16_t width = 0, top = 0;

    // The string table.
    std::array<uint32_t, STRING_TABLE_SLOTS> table{};
    uint32_t code_size = 0, n_bits = 0, clear_code = 0, free_code = 0, max_code = 0;

    // Packed codes not yet in a sub-block: whole bytes and a partial one,
    // whose unused high bits are 0.
    std::array<uint8_t, PACK_BUFFER_SIZE> pack{};
    unsigned pending_bits = 0;
};

GifWriter gif;

void reset_gif_writer() { gif = GifWriter{}; }
PAVO_STATE_RESET(reset_gif_writer);

void flush_file()
{
    if (gif.out_count == 0) return;
    if (!gif.failed && dos_write(gif.handle, gif.out.data(), gif.out_count) != int(gif.out_count))
        gif.failed = true;
    gif.out_count = 0;
}

void put(const void* data, unsigned count)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (gif.out_count == FILE_BUFFER_SIZE) flush_file();
        unsigned n = std::min(count, FILE_BUFFER_SIZE - gif.out_count);
        std::memcpy(gif.out.data() + gif.out_count, bytes, n);
        gif.out_count += n;
        bytes += n;
        count -= n;
    }
}

void put_byte(uint8_t b) { put(&b, 1); }

void put_word(uint16_t w)
{
    put_byte(uint8_t(w));
    put_byte(uint8_t(w >> 8));
}

void put_colour_table(const GifLayout& layout)
{
    // CGA 320 x 200 shows palette 1 at high intensity; CGA 640 x 200 and
    // Hercules are black and white.
    static constexpr uint8_t CGA4[4][3] = {{0, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    static constexpr uint8_t MONO[2][3] = {{0, 0, 0}, {255, 255, 255}};
    uint8_t table[256 * 3];
    const int entries = layout.entries;
    if (layout.table == GifTable::CGA_PALETTE_1) {
        std::memcpy(table, CGA4, sizeof CGA4);
    } else if (layout.table == GifTable::BLACK_WHITE) {
        std::memcpy(table, MONO, sizeof MONO);
    } else if (layout.table == GifTable::EGA_PALETTE) {
        for (int i = 0; i < 16; ++i) {
            const PaletteEntry& e = palette_table[size_t(i)];
            table[3 * i] = uint8_t(e.red * 4);
            table[3 * i + 1] = uint8_t(e.green * 4);
            table[3 * i + 2] = uint8_t(e.blue * 4);
        }
    } else {
        const uint8_t* dac = std::data(dac_table);
        for (int i = 0; i < 768; ++i) table[i] = uint8_t(dac[i] * 4);
    }
    put(table, unsigned(entries * 3));
}

// The codes after a clear: clear_code + 1 is the end code, the strings
// start at clear_code + 2, and codes are one bit wider than the pixels.
void set_codes()
{
    gif.n_bits = gif.code_size + 1;
    gif.clear_code = 1u << gif.code_size;
    gif.free_code = gif.clear_code + 2;
    gif.max_code = 1u << gif.n_bits;
}

void clear_table() { std::memset(gif.table.data(), 0, sizeof gif.table); }

void put_sub_block(const uint8_t* data, unsigned count)
{
    put_byte(uint8_t(count));
    put(data, count);
}

// Sends the whole bytes of the pack buffer as a sub-block and keeps the
// partial byte; returns the bits still pending.
[[gnu::noinline]] unsigned flush_sub_block(unsigned pending_bits)
{
    const unsigned whole = pending_bits / 8;
    put_sub_block(gif.pack.data(), whole);
    gif.pack[0] = gif.pack[whole];
    return pending_bits % 8;
}

// Packs a code of `width` bits (it fits in them) behind `pending_bits`
// bits; returns the new count. A code from bit 0..7 of the partial byte
// reaches at most two bytes further, and the bytes past the partial one
// are written whole, so no stale bits of an earlier sub-block remain.
inline unsigned pack_code(unsigned pending_bits, uint32_t code, unsigned width)
{
    if (pending_bits >= SUB_BLOCK_THRESHOLD * 8) pending_bits = flush_sub_block(pending_bits);
    uint8_t* at = gif.pack.data() + pending_bits / 8;
    const uint32_t bits = uint32_t(at[0]) | code << (pending_bits % 8);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &bits, 4);
    } else {
        at[0] = uint8_t(bits);
        at[1] = uint8_t(bits >> 8);
        at[2] = uint8_t(bits >> 16);
        at[3] = uint8_t(bits >> 24);
    }
    return pending_bits + width;
}

// A GIF not completed never reaches its name: what the name held stays.
void discard_gif()
{
    dos_discard(gif.handle);
    gif.handle = -1;
}

// Packs a code below 1 << n_bits at the current width.
inline void gif_output_code(uint32_t code) { gif.pending_bits = pack_code(gif.pending_bits, code, gif.n_bits); }

// The string `probe` >> 12 is not in the table, and the probe for it ended
// on the empty slot h: its known part, ent, goes out, and the string takes
// the next free code while there is one. Reaching max_code widens the
// codes, or, at 12 bits, sends the clear (still at 12 bits) and starts again.
inline void add_string(unsigned& bits, uint32_t h, uint32_t probe, uint32_t ent)
{
    bits = pack_code(bits, ent, gif.n_bits);
    const uint32_t considered = gif.free_code;
    const auto store = [&] {
        gif.table[h] = probe | considered;
        gif.free_code = considered + 1;
    };
    if (considered < gif.max_code) {   // the usual case, below 4095 then
        store();
        return;
    }
    if (considered <= GIF_MAX_CODE) store();
    if (gif.n_bits == GIF_MAX_BITS) {
        bits = pack_code(bits, gif.clear_code, gif.n_bits);
        clear_table();
        set_codes();
    } else {
        ++gif.n_bits;
        gif.max_code *= 2;
    }
}

// The rest of a probe whose first slot, h, did not hold the string: `code`
// is that slot ^ probe, which is the probe itself for an empty slot. The
// longer string when found, or else the pixel, after add_string has dealt
// with the miss. Out of line, so that the pixel loop keeps its few values
// in registers.
[[gnu::noinline]] Known probe_on(uint32_t h, uint32_t code, uint32_t probe, uint32_t ent, uint32_t pixel)
{
    while (code != probe) {
        h = (h + 1) & (STRING_TABLE_SLOTS - 1);
        code = gif.table[h] ^ probe;
        if (code - 1 < GIF_MAX_CODE) return {code, h};
    }
    add_string(gif.pending_bits, h, probe, ent);
    return {pixel, pixel_slot(pixel)};
}

// LZW over one row of pixels, `ent` the string carried in from the row
// before; returns the string carried on.
inline Known compress_row(const uint8_t* pixel, const uint8_t* end, Known ent)
{
    for (; pixel != end; ++pixel) {
        const uint32_t c = *pixel;
        // The slot of a string differs from its key << 12 in the code
        // alone, which is at least 6; an empty slot never leaves
        // 1 .. 4095 (it leaves 0 for the key 0).
        const uint32_t probe = string_key(ent.code, c) << 12;
        const uint32_t h = string_home(ent.slot, c);
        const uint32_t code = gif.table[h] ^ probe;
        // The slot is taken before the test, so that the next address
        // never waits on it.
        ent.slot = h;
        if (code - 1 < GIF_MAX_CODE) [[likely]]
            ent.code = code;
        else
            ent = probe_on(h, code, probe, ent.code, c);
    }
    return ent;
}

}  // namespace

// The saved rectangle, at least 1 x 1: decoders refuse a GIF of no pixels,
// and a picture too small to draw anything still saves its corner.
static SavedRectangle gif_rectangle(const SavedRectangle& saved)
{
    SavedRectangle r = saved;
    if (r.width < 1) r.width = 1;
    if (r.top > screen_max_y) r.top = screen_max_y;
    r.height = int16_t(screen_max_y - r.top + 1);
    return r;
}

int16_t gif_compress(int16_t size)
{
    if (size < 2) size = 2;   // GIF has no 1-bit code size: two colours use 2
    gif.code_size = uint32_t(size);
    set_codes();
    clear_table();
    put_byte(uint8_t(size));
    gif.pack[0] = 0;   // the partial byte of an empty buffer
    gif.pending_bits = 0;
    gif_output_code(gif.clear_code);

    // The saved rectangle row by row, read from display memory a row at a time.
    const int16_t width = gif.width;
    const int16_t last_row = screen_max_y;
    int16_t row = gif.top;
    if (width > 0 && row <= last_row) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width));
        const uint8_t* end = pixels.data() + pixels.size();
        get_pixel_row(0, row, width, pixels.data());
        Known ent = compress_row(pixels.data() + 1, end, {pixels[0], pixel_slot(pixels[0])});
        while (++row <= last_row) {
            get_pixel_row(0, row, width, pixels.data());
            ent = compress_row(pixels.data(), end, ent);
        }
        gif_output_code(ent.code);
        // A decoder makes a table entry for that last code too, and widens
        // its codes once the entry reaches max_code: the end code must come
        // at the width the decoder then reads, or the data seem to end
        // without one.
        if (gif.free_code == gif.max_code && gif.n_bits < GIF_MAX_BITS) ++gif.n_bits;
    }
    gif_output_code(gif.clear_code + 1);   // the end code

    const unsigned bytes = (gif.pending_bits + 7) / 8;
    for (unsigned at = 0; at < bytes; at += SUB_BLOCK_MAX)
        put_sub_block(gif.pack.data() + at, std::min(SUB_BLOCK_MAX, bytes - at));
    gif.pending_bits = 0;
    put_byte(0x00);
    flush_file();
    return gif.failed ? int16_t(-1) : int16_t(0);
}

int16_t gif_header(const char* name, const SavedRectangle& r)
{
    gif.failed = false;
    gif.out_count = 0;
    gif.handle = dos_create(name);
    if (gif.handle < 0) return -1;

    const GifLayout& format = current_mode().gif;

    put("GIF87a", 6);
    // Logical screen descriptor.
    put_word(uint16_t(r.width));
    put_word(uint16_t(r.height));
    put_byte(format.screen_flags);
    put_byte(0x00);   // background colour index
    put_byte(0x00);   // pixel aspect ratio: none given
    put_colour_table(format);
    // Image descriptor.
    put_byte(',');
    put_word(0);
    put_word(0);
    put_word(uint16_t(r.width));
    put_word(uint16_t(r.height));
    put_byte(format.image_flags);
    return 0;
}

// The GIF of `saved` as the file `file_name`.
static int16_t save_gif(const std::string& file_name, const SavedRectangle& saved)
{
    if (names_picture(file_name.c_str())) return -1;

    const SavedRectangle r = gif_rectangle(saved);
    if (gif_header(file_name.c_str(), r) != 0) return -1;
    gif.width = r.width;
    gif.top = r.top;
    if (gif_compress(current_mode().gif.code_size) != 0) {
        discard_gif();
        return -1;
    }
    put_byte(';');
    flush_file();
    if (gif.failed) {
        discard_gif();
        return -1;
    }
    const int closed = dos_close(gif.handle);
    gif.handle = -1;
    return closed == 0 ? int16_t(0) : int16_t(-1);
}

int16_t write_gif(const ConversionResult& conversion, const char* file)
{
    const int16_t written = save_gif(file, conversion.saved);
    if (written != 0) {
        dos_printf("problem saving GIF file\n");
        // A batch run has nobody to press a key.
        if (!run_state.batch_mode) win_key_read();
    }
    return written;
}
