// GIF87a writer.
//
// The picture is read back from the screen, so the file holds exactly the
// indices on display. LZW in three layers: the string table (gif_compress),
// the bit packer (put_code, codes least significant bit first) and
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
// in a table of slots kept at most an eighth full (each probe that misses
// its first slot costs a wrong guess of the processor's). A slot holds only
// the code of its string, 0 when empty (codes below clear_code + 2 are
// never stored); each code's string, its key (prefix << 8 | suffix), is
// kept by code. So the code a pixel's probe finds is known as soon as its
// slot is read, and the next pixel's probe waits on nothing the comparison
// of keys does: that comparison only decides a branch. Which code a string
// gets depends only on the order strings are added, not on where they sit.
constexpr int STRING_TABLE_BITS = 15;
constexpr uint32_t STRING_TABLE_SLOTS = 1u << STRING_TABLE_BITS;
static_assert(STRING_TABLE_SLOTS >= 8 * (GIF_MAX_CODE + 1));
static_assert(STRING_TABLE_SLOTS <= 0x10000, "slots are numbered in 16 bits");
// The key of code 0, an empty slot's: no string has it (keys have 20 bits).
constexpr uint32_t NO_KEY = ~0u;

inline uint32_t string_key(uint32_t prefix, uint32_t suffix) { return prefix << 8 | suffix; }
// Each string has a number, its hash, made from its prefix's hash and its
// suffix alone, never from where the prefix sits: the hash of the next
// pixel's string is then known before the table is read, so the next
// probe can be addressed while the processor still fetches the slot it
// guessed a hit in (a longer string, the usual case), and a string found
// past its first slot changes nothing the next pixel waits on. The hash is
// kept whole (the low bits of a sum and product depend only on the low
// bits of what goes in), and a string's first slot is its low bits: the
// pixel loop waits on two steps a pixel, a multiplication by nine (one
// address computation) and a sum. Which slot a string takes changes nothing
// else: its code depends only on the order strings are added.
// The pixels themselves, the strings of one pixel, sit in no slot: their
// hashes are the numbers just past the table.
inline size_t pixel_hash(uint32_t pixel) { return STRING_TABLE_SLOTS + pixel; }
// A number for each pixel value, spread over the slots (splitmix64's mixer),
// and odd: then the strings of a run of one colour, each the one before
// and that colour again, walk every slot before any comes back (nine is 1
// modulo 4), where an even number could bring them round to a few slots.
// Kept as wide as a hash, so that it adds to one straight from the table.
constexpr std::array<size_t, 256> PIXEL_SPREAD = [] {
    std::array<size_t, 256> spread{};
    uint64_t x = 0;
    for (size_t& s : spread) {
        uint64_t z = (x += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        s = uint32_t(z ^ (z >> 31)) | 1;
    }
    return spread;
}();
// The hash of the string (prefix, suffix): nine times the prefix's plus the
// suffix's number. The nine keeps "ab" and "ba" after one string apart,
// which a plain sum would not; the strings miss their first slot about as
// often as with a multiplicative hash.
inline size_t string_hash(size_t prefix, uint32_t suffix) { return prefix * 9 + PIXEL_SPREAD[suffix]; }
inline size_t first_slot(size_t hash) { return hash & (STRING_TABLE_SLOTS - 1); }

// The string being extended: its code and its hash.
struct Known {
    uint32_t code;
    size_t hash;
};

// The slots, and by code each string's key and slot (the slot, so that a
// clear empties only the slots taken: the table is empty between files,
// and a small picture's file touches a few of its pages, not all).
struct StringTable {
    std::array<uint16_t, STRING_TABLE_SLOTS> code_in{};
    std::array<uint32_t, GIF_MAX_CODE + 1> key_of{};
    std::array<uint16_t, GIF_MAX_CODE + 1> slot_of{};
    bool in_use = false;   // a compression runs, so the slots may hold strings
};

struct GifWriter {
    // The file, written through a staging buffer; `failed` at the first short write.
    int handle = -1;
    bool failed = false;
    std::array<uint8_t, FILE_BUFFER_SIZE> out{};
    unsigned out_count = 0;

    // The saved rectangle: its width, from column 0, and its first row, down to the screen's last.
    int16_t width = 0, top = 0;

    StringTable table;

    // Packed codes not yet in a sub-block: whole bytes and a partial one,
    // whose unused high bits are 0.
    std::array<uint8_t, PACK_BUFFER_SIZE> pack{};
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

void put_sub_block(const uint8_t* data, unsigned count)
{
    put_byte(uint8_t(count));
    put(data, count);
}

// A GIF not completed never reaches its name: what the name held stays.
void discard_gif()
{
    dos_discard(gif.handle);
    gif.handle = -1;
}

// LZW over the pixels handed to it row by row. Its state lives in the
// object, a local of gif_compress, so that the compiler keeps it in
// registers across the pixel loop.
class Lzw {
public:
    // Starts the data with the clear code, at `code_size` bits a pixel.
    explicit Lzw(uint32_t code_size) : code_size_(code_size), clear_code_(1u << code_size)
    {
        // A compression cut short (a fault of the machine's) left its strings behind.
        if (gif.table.in_use) gif.table.code_in.fill(0);
        gif.table.in_use = true;
        gif.table.key_of[0] = NO_KEY;
        set_codes();
        put_code(clear_code_);
    }

    // The first pixel of the picture: the string the first row starts with.
    static Known start(uint32_t pixel) { return {pixel, pixel_hash(pixel)}; }

    // One row of pixels, `ent` the string carried in from the row before;
    // returns the string carried on.
    Known row(const uint8_t* pixels, const uint8_t* end, Known ent)
    {
        const auto step = [&](size_t c) {
            const size_t hash = string_hash(ent.hash, uint32_t(c));
            const uint32_t code = gif.table.code_in[first_slot(hash)];
            const uint32_t key = string_key(ent.code, uint32_t(c));
            // The hash is taken before the test, so that the next address
            // never waits on it.
            ent.hash = hash;
            if (gif.table.key_of[code] == key) [[likely]]
                ent.code = code;
            else
                ent = probe_on(hash, code, key);
        };
        // Two pixels a turn, counted up to 0 from below the row's end.
        ptrdiff_t at = pixels - end;
        if (at & 1) step(end[at++]);
        for (; at != 0; at += 2) {
            step(end[at]);
            step(end[at + 1]);
        }
        return ent;
    }

    // The last string, then the end code, and the packed bytes as sub-blocks.
    void finish(Known ent)
    {
        put_code(ent.code);
        // A decoder makes a table entry for that last code too, and widens
        // its codes once the entry reaches max_code: the end code must come
        // at the width the decoder then reads, or the data seem to end
        // without one.
        if (free_code_ == max_code_ && n_bits_ < GIF_MAX_BITS) ++n_bits_;
        finish();
    }
    // The end code alone, for a rectangle of no pixels.
    void finish()
    {
        put_code(clear_code_ + 1);
        empty_table();
        gif.table.in_use = false;
        const unsigned bytes = count_ + (bits_ != 0);
        for (unsigned at = 0; at < bytes; at += SUB_BLOCK_MAX)
            put_sub_block(gif.pack.data() + at, std::min(SUB_BLOCK_MAX, bytes - at));
    }

private:
    // The codes after a clear: clear_code + 1 is the end code, the strings
    // start at clear_code + 2, and codes are one bit wider than the pixels.
    void set_codes()
    {
        n_bits_ = code_size_ + 1;
        free_code_ = clear_code_ + 2;
        max_code_ = 1u << n_bits_;
    }

    // A full table is emptied whole (an eighth of its slots are taken then:
    // one pass is quicker than as many scattered stores); a file's last
    // table, which a small picture leaves nearly empty, by code.
    void empty_table()
    {
        const uint32_t first = clear_code_ + 2;
        if (free_code_ - first >= STRING_TABLE_SLOTS / 16) {
            gif.table.code_in.fill(0);
            return;
        }
        for (uint32_t code = first; code < free_code_; ++code) gif.table.code_in[gif.table.slot_of[code]] = 0;
    }

    // Packs a code below 1 << n_bits at the current width, least significant
    // bit first: `bits_` bits of the partial byte wait in `partial_`, above
    // `count_` whole bytes in the pack buffer. The partial byte is stored
    // with each code too (the store writes the bits still waiting, the
    // bytes past them 0), so the buffer always holds every packed bit.
    void put_code(uint32_t code)
    {
        if (count_ >= SUB_BLOCK_THRESHOLD) [[unlikely]] {
            put_sub_block(gif.pack.data(), count_);
            count_ = 0;
        }
        partial_ |= code << bits_;
        bits_ += n_bits_;
        uint8_t* at = gif.pack.data() + count_;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &partial_, 4);
        } else {
            for (int i = 0; i < 4; ++i) at[i] = uint8_t(partial_ >> 8 * i);
        }
        count_ += bits_ / 8;
        partial_ >>= bits_ & ~7u;
        bits_ &= 7;
    }

    // The string `key` is not in the table, and the probe for it ended on
    // the empty slot h: its known part, the prefix, goes out, and the string takes
    // the next free code while there is one. Reaching max_code widens the
    // codes, or, at 12 bits, sends the clear (still at 12 bits) and starts again.
    void add_string(size_t h, uint32_t key)
    {
        put_code(key >> 8);
        const uint32_t considered = free_code_;
        const auto store = [&] {
            gif.table.code_in[h] = uint16_t(considered);
            gif.table.key_of[considered] = key;
            gif.table.slot_of[considered] = uint16_t(h);
            free_code_ = considered + 1;
        };
        if (considered < max_code_) [[likely]] {   // the usual case, below 4095 then
            store();
            return;
        }
        if (considered <= GIF_MAX_CODE) store();
        if (n_bits_ == GIF_MAX_BITS) {
            put_code(clear_code_);
            empty_table();
            set_codes();
        } else {
            ++n_bits_;
            max_code_ *= 2;
        }
    }

    // The rest of a probe whose first slot, holding `code`, did not hold
    // the string `key` of that hash: the longer string when found, or else
    // its last pixel, after add_string has dealt with the miss.
    Known probe_on(size_t hash, uint32_t code, uint32_t key)
    {
        size_t h = first_slot(hash);
        while (code != 0) {
            h = (h + 1) & (STRING_TABLE_SLOTS - 1);
            code = gif.table.code_in[h];
            if (gif.table.key_of[code] == key) return {code, hash};
        }
        add_string(h, key);
        return start(key & 0xFF);
    }

    const uint32_t code_size_, clear_code_;
    uint32_t n_bits_ = 0, free_code_ = 0, max_code_ = 0;
    uint32_t partial_ = 0;
    unsigned bits_ = 0, count_ = 0;
};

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
    put_byte(uint8_t(size));
    Lzw lzw{uint32_t(size)};

    // The saved rectangle row by row, read from display memory a row at a time.
    const int16_t width = gif.width;
    const int16_t last_row = screen_max_y;
    int16_t row = gif.top;
    if (width > 0 && row <= last_row) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width));
        const uint8_t* end = pixels.data() + pixels.size();
        get_pixel_row(0, row, width, pixels.data());
        Known ent = lzw.row(pixels.data() + 1, end, Lzw::start(pixels[0]));
        while (++row <= last_row) {
            get_pixel_row(0, row, width, pixels.data());
            ent = lzw.row(pixels.data(), end, ent);
        }
        lzw.finish(ent);
    } else {
        lzw.finish();
    }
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
