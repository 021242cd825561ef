// GIF87a writer.
//
// The picture is read back from the screen, so the file holds exactly the
// indices on display. LZW in three layers: the string table (gif_compress),
// the bit packer (gif_output_code, codes least significant bit first) and
// the sub-blocker (at most 255 data bytes behind each count byte).
#include "output/gif_writer.h"

#include "convert/colour_reduction.h"
#include "convert/converter.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/pcx_output.h"
#include "platform/dos.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr int GIF_MAX_BITS = 12;
constexpr int PACK_BUFFER_SIZE = 256;     // whole bytes stay below 256 between flushes
constexpr int SUB_BLOCK_THRESHOLD = 254;
constexpr int SUB_BLOCK_MAX = 255;
constexpr unsigned FILE_BUFFER_SIZE = 16384;

// The string table: each string is a known string (its code, the prefix)
// plus one pixel (the suffix), found by open addressing with linear probes
// in a table kept at most half full. A slot holds the string's key (prefix
// and suffix, 20 bits) above its code (12 bits); 0 is an empty slot, since
// codes below clear_code + 2 are never stored. Which code a string gets
// depends only on the order strings are added, not on where they sit.
constexpr int STRING_TABLE_BITS = 13;
constexpr uint32_t STRING_TABLE_SLOTS = 1u << STRING_TABLE_BITS;
static_assert(STRING_TABLE_SLOTS >= 2 * (GIF_MAX_CODE + 1));

inline uint32_t string_key(int16_t prefix, int16_t suffix) { return uint32_t(prefix) << 8 | uint32_t(suffix); }
inline uint32_t string_home(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - STRING_TABLE_BITS); }

struct GifWriter {
    // The file, written through a staging buffer; `failed` at the first short write.
    int handle = -1;
    bool failed = false;
    std::array<uint8_t, FILE_BUFFER_SIZE> out{};
    unsigned out_count = 0;

    // The saved rectangle and the pixel reader's position.
    int16_t width = 0, top = 0, x = 0, row = 0;

    // The string table.
    std::array<uint32_t, STRING_TABLE_SLOTS> table{};
    int16_t n_bits = 0, clear_code = 0, end_code = 0, free_code = 0, max_code = 0;

    // Packed codes not yet in a sub-block: whole bytes and a partial one.
    std::array<uint8_t, PACK_BUFFER_SIZE> pack{};
    int pending_bits = 0;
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

// Colour table, screen descriptor flags, image descriptor flags and code
// size of a display mode.
struct GifModeFormat {
    int entries;
    uint8_t screen_flags;   // global table, colour resolution, size field
    uint8_t image_flags;    // no local table, no interlace, bits per pixel - 1
    int16_t code_size;
};

GifModeFormat mode_format(int16_t display_mode)
{
    switch (display_mode) {
    case 0: return {4, 0x91, 0x01, 2};
    case 1:
    case 10: return {2, 0x80, 0x00, 1};
    case 2:
    case 3:
    case 4:
    case 6: return {16, 0x93, 0x03, 4};
    default: return {256, 0xF7, 0x07, 8};
    }
}

void put_colour_table(int16_t display_mode, int entries)
{
    // CGA 320 x 200 shows palette 1 at high intensity; CGA 640 x 200 and
    // Hercules are black and white.
    static constexpr uint8_t CGA4[4][3] = {{0, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    static constexpr uint8_t MONO[2][3] = {{0, 0, 0}, {255, 255, 255}};
    uint8_t table[256 * 3];
    if (display_mode == 0) {
        std::memcpy(table, CGA4, sizeof CGA4);
    } else if (entries == 2) {
        std::memcpy(table, MONO, sizeof MONO);
    } else if (entries == 16) {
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

void clear_table()
{
    std::memset(gif.table.data(), 0, sizeof gif.table);
}

void start_codes(int16_t size)
{
    gif.n_bits = int16_t(size + 1);
    gif.clear_code = int16_t(1 << size);
    gif.end_code = int16_t(gif.clear_code + 1);
    gif.free_code = int16_t(gif.clear_code + 2);
    gif.max_code = int16_t(1 << gif.n_bits);
    clear_table();
}

void put_sub_block(const uint8_t* data, int count)
{
    put_byte(uint8_t(count));
    put(data, unsigned(count));
}

void close_and_remove(const std::string& file_name)
{
    dos_close(gif.handle);
    gif.handle = -1;
    dos_delete(file_name.c_str());
}

}  // namespace

SavedRectangle saved_rectangle()
{
    SavedRectangle r;
    r.width = std::min<int16_t>(std::max<int16_t>(draw_column, 0), int16_t(screen_max_x + 1));
    r.top = draw_row < 0 ? int16_t(0) : draw_row;
    r.height = int16_t(screen_max_y - r.top + 1);
    return r;
}

int16_t gif_next_pixel()
{
    if (gif.row > screen_max_y || gif.width <= 0) return -1;
    int16_t pixel = int16_t(uint8_t(get_pixel(gif.x, gif.row)));
    if (++gif.x > gif.width - 1) {
        gif.x = 0;
        ++gif.row;
    }
    return pixel;
}

void gif_output_code(int16_t code)
{
    int whole = gif.pending_bits / 8;
    if (whole >= SUB_BLOCK_THRESHOLD) {
        put_sub_block(gif.pack.data(), whole);
        gif.pack[0] = gif.pack[size_t(whole)];
        std::memset(gif.pack.data() + 1, 0, PACK_BUFFER_SIZE - 1);
        gif.pending_bits -= whole * 8;
    }
    // Up to 12 bits from a bit position of 0..7: the partial byte and at most two more.
    uint32_t bits = uint32_t(uint16_t(code) & ((1u << gif.n_bits) - 1)) << (gif.pending_bits % 8);
    size_t at = size_t(gif.pending_bits / 8);
    gif.pack[at] = uint8_t(gif.pack[at] | bits);
    gif.pack[at + 1] = uint8_t(bits >> 8);
    if (at + 2 < PACK_BUFFER_SIZE) gif.pack[at + 2] = uint8_t(bits >> 16);
    gif.pending_bits += gif.n_bits;
}

int16_t gif_compress(int16_t size)
{
    if (size < 2) size = 2;   // GIF has no 1-bit code size: two colours use 2
    start_codes(size);
    gif.pack.fill(0);
    gif.pending_bits = 0;

    put_byte(uint8_t(size));
    gif_output_code(gif.clear_code);

    int16_t ent = gif_next_pixel();
    if (ent >= 0) {
        for (int16_t c = gif_next_pixel(); c >= 0; c = gif_next_pixel()) {
            const uint32_t key = string_key(ent, c);
            uint32_t h = string_home(key);
            uint32_t slot;
            while ((slot = gif.table[h]) != 0 && slot >> 12 != key) h = (h + 1) & (STRING_TABLE_SLOTS - 1);
            if (slot != 0) {
                ent = int16_t(slot & 0xFFF);
                continue;
            }
            gif_output_code(ent);
            const int16_t considered = gif.free_code;
            if (gif.free_code <= GIF_MAX_CODE) {
                gif.table[h] = key << 12 | uint32_t(gif.free_code);
                ++gif.free_code;
            }
            if (considered == gif.max_code) {
                if (gif.n_bits == GIF_MAX_BITS) {
                    // Table full: the clear goes out at 12 bits, then all starts again.
                    gif_output_code(gif.clear_code);
                    start_codes(size);
                } else {
                    ++gif.n_bits;
                    gif.max_code = int16_t(gif.max_code * 2);
                }
            }
            ent = c;
        }
        gif_output_code(ent);
        // A decoder makes a table entry for that last code too, and widens
        // its codes once the entry reaches max_code: the end code must come
        // at the width the decoder then reads, or the data seem to end
        // without one.
        if (gif.free_code == gif.max_code && gif.n_bits < GIF_MAX_BITS) ++gif.n_bits;
    }
    gif_output_code(gif.end_code);

    int bytes = (gif.pending_bits + 7) / 8;
    for (int at = 0; at < bytes; at += SUB_BLOCK_MAX)
        put_sub_block(gif.pack.data() + at, std::min(SUB_BLOCK_MAX, bytes - at));
    gif.pending_bits = 0;
    put_byte(0x00);
    flush_file();
    return gif.failed ? int16_t(-1) : int16_t(0);
}

int16_t gif_header(const char* name)
{
    gif.failed = false;
    gif.out_count = 0;
    gif.handle = dos_create(name);
    if (gif.handle < 0) return -1;

    const SavedRectangle r = saved_rectangle();
    const GifModeFormat format = mode_format(settings.display_mode);

    put("GIF87a", 6);
    // Logical screen descriptor.
    put_word(uint16_t(r.width));
    put_word(uint16_t(r.height));
    put_byte(format.screen_flags);
    put_byte(0x00);   // background colour index
    put_byte(0x00);   // pixel aspect ratio: none given
    put_colour_table(settings.display_mode, format.entries);
    // Image descriptor.
    put_byte(',');
    put_word(0);
    put_word(0);
    put_word(uint16_t(r.width));
    put_word(uint16_t(r.height));
    put_byte(format.image_flags);
    return 0;
}

int16_t write_gif(const char* name)
{
    std::string file_name(name);
    const size_t length = file_name.size();
    const bool has_gif_extension = length >= 4 && file_name[length - 4] == '.' &&
                                   (file_name[length - 3] | 0x20) == 'g' &&
                                   (file_name[length - 2] | 0x20) == 'i' &&
                                   (file_name[length - 1] | 0x20) == 'f';
    if (!has_gif_extension) file_name = output_file_name(name, ".gif");
    if (names_picture(file_name.c_str())) return -1;

    const SavedRectangle r = saved_rectangle();
    if (gif_header(file_name.c_str()) != 0) return -1;
    gif.width = r.width;
    gif.x = 0;
    gif.row = r.top;
    if (gif_compress(mode_format(settings.display_mode).code_size) != 0) {
        close_and_remove(file_name);
        return -1;
    }
    put_byte(';');
    flush_file();
    if (gif.failed) {
        close_and_remove(file_name);
        return -1;
    }
    const int closed = dos_close(gif.handle);
    gif.handle = -1;
    return closed == 0 ? int16_t(0) : int16_t(-1);
}
