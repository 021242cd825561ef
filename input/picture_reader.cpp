#include "input/picture_reader.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "input/packets.h"
#include "input/picture_name.h"
#include "platform/dos.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PictureReader picture_reader{};

// Two stored rows, 24-bit pixels widened to 4 bytes, or held as stored.
static std::array<uint8_t, ROW_BUFFER_BYTES> row_buffer{};
// The 24-bit pixels of the pair read last are held as the file stores them,
// 3 bytes each: a file that holds all its rows is read so, and its pixels
// are served from there. Widening is for pairs that others read as 4-byte
// pixels (the work file of an expanded picture) and for a read that falls
// short, whose rest of the buffer then stays as widening left it.
static bool pair_as_stored = false;
// The colour words of the row buffer's pixels (a pixel takes a byte at least),
// each row's decoded when first asked for after the buffer changed.
static std::array<uint16_t, ROW_BUFFER_BYTES> held_words{};
static std::array<uint32_t, 2> held_words_loads = {~0u, ~0u};   // buffer_loads when decoded, by row of the pair
// The colour words of the 256 map indices, made again only when the map or
// what the header says of it has changed since they were made.
struct MapWords {
    bool made;
    int16_t map_replaced;
    uint8_t colour_map_type, colour_map_entry_size;
    uint16_t colour_map_first, colour_map_length;
    std::array<uint8_t, 768> map;     // the bytes an index can reach: 256 entries of 3
    std::array<uint16_t, 256> words;
};
static MapWords map_words{};

// Nothing is chosen until the screens or the batch run choose a picture.
static bool picture_chosen = false;

void set_picture_chosen(bool chosen) { picture_chosen = chosen; }

static void reset_picture_reader()
{
    picture_chosen = false;
    // The count runs on: an answer given before the reset must not pass for a later one.
    const uint32_t loads = picture_reader.buffer_loads + 1;
    picture_reader = PictureReader{};
    picture_reader.buffer_loads = loads;
    picture_reader.picture_handle = -1;
    picture_reader.max_x = -1;
    picture_reader.max_y = -1;
    picture_reader.file_row = -1;
    row_buffer.fill(0);
    pair_as_stored = false;
    held_words_loads.fill(loads - 1);
    map_words.made = false;
}
PAVO_STATE_RESET(reset_picture_reader);

static void close_handle(int& handle)
{
    if (handle != -1) dos_close(handle);
    // A closed handle number is handed out again by the next open: forgetting
    // it keeps a later close from releasing somebody else's file.
    handle = -1;
}

// A 1- or 2-byte field as the header read takes it, little-endian: a short
// read leaves the missing bytes 0. `got` counts the bytes there were.
static uint16_t read_field(int handle, unsigned size, int& got)
{
    uint8_t b[2] = {0, 0};
    got += std::max(dos_read(handle, b, size), 0);
    return uint16_t(b[0] | b[1] << 8);
}

int16_t read_targa_header(const char* name, int& handle_out, TargaHeader& header_out)
{
    handle_out = dos_open_picture(name);
    if (handle_out == -1) return -1;
    header_out = TargaHeader{};
    int got = 0;
    header_out.id_length = uint8_t(read_field(handle_out, 1, got));
    header_out.colour_map_type = uint8_t(read_field(handle_out, 1, got));
    header_out.image_type = uint8_t(read_field(handle_out, 1, got));
    header_out.colour_map_first = read_field(handle_out, 2, got);
    header_out.colour_map_length = read_field(handle_out, 2, got);
    header_out.colour_map_entry_size = uint8_t(read_field(handle_out, 1, got));
    header_out.x_origin = read_field(handle_out, 2, got);
    header_out.y_origin = read_field(handle_out, 2, got);
    header_out.width = read_field(handle_out, 2, got);
    header_out.height = read_field(handle_out, 2, got);
    header_out.pixel_depth = uint8_t(read_field(handle_out, 1, got));
    header_out.image_descriptor = uint8_t(read_field(handle_out, 1, got));
    // A file that ends inside its header is no picture, whatever its type byte says.
    if (got < TARGA_HEADER_BYTES) return -1;
    switch (header_out.image_type) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 32: case 33:
        return 0;
    default:
        return -1;
    }
}

static bool header_valid(const TargaHeader& h)
{
    if (h.colour_map_type > 1 || !targa_has_pixels(h)) return false;
    switch (h.image_type) {
    case 1: case 9:
        return h.pixel_depth == 8;
    case 2: case 3: case 10: case 11:
        return true;
    default:
        return false;
    }
}

// Bytes a row takes in the row buffer: 24-bit pixels are held as 4 bytes.
static int32_t held_pixel_bytes(int16_t bytes_per_pixel)
{
    return bytes_per_pixel == 3 ? 4 : bytes_per_pixel;
}

// Whether the host keeps a multi-byte value low byte first, as the file does:
// then pixels move and decode as whole words.
static constexpr bool HOST_LITTLE_ENDIAN = std::endian::native == std::endian::little;

static uint32_t load_32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

static uint64_t load_64(const uint8_t* at)
{
    uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
}

// From the last pixel down, so that no pixel is overwritten before it moves.
// Each pixel moves as four bytes, the fourth (not part of it) becoming the spare 0.
static void widen_pixels_one_by_one(uint8_t* bytes, int32_t pixels)
{
    for (int32_t i = pixels - 1; i >= 0; --i) {
        uint8_t pixel[4];
        std::memcpy(pixel, bytes + 3 * i, 4);
        pixel[3] = 0;
        std::memcpy(bytes + 4 * i, pixel, 4);
    }
}

// Four pixels at a time from the top, the rest one by one. A group at pixel
// g takes bytes 3g .. 3g + 13 before it puts 4g .. 4g + 15; the group above
// put its bytes from 4g + 16 on, and what lies unread below ends before 4g
// (by byte 3g + 2 from g = 2 up; below g = 1 only pixel 0, bytes 0 .. 3), so
// no pixel is overwritten before it moves.
static void widen_24_bit_pair(int32_t pixels)
{
    uint8_t* bytes = row_buffer.data();
    int32_t g = pixels - 4;
    if constexpr (HOST_LITTLE_ENDIAN) {
        // Two pixels to a 64-bit lane: the first stays, the second moves up a byte.
        using Lanes = uint64_t __attribute__((vector_size(16)));
        const Lanes low = Lanes{} + 0x0000'0000'00FF'FFFFu, high = Lanes{} + 0x00FF'FFFF'0000'0000u;
#pragma GCC unroll 4
        for (; g >= 0; g -= 4) {
            const Lanes v = {load_64(bytes + 3 * g), load_64(bytes + 3 * g + 6)};
            const Lanes wide = (v & low) | ((v << 8) & high);
            std::memcpy(bytes + 4 * g, &wide, sizeof wide);
        }
    }
    widen_pixels_one_by_one(bytes, g + 4);
}

static int32_t stored_row_bytes()
{
    return int32_t(picture_reader.header.width) * picture_reader.bytes_per_pixel;
}

// Stored rows `first` and `first` + 1 into the row buffer. The file is read
// on from where it stands when that is the place; otherwise it is positioned
// first. A read that meets the end of the file leaves the rest of the buffer
// as it was.
static void read_pair_at(int32_t first)
{
    PictureReader& r = picture_reader;
    if (r.file_row != first)
        dos_seek(r.picture_handle, long(r.data_start) + long(first) * stored_row_bytes(), DOS_SEEK_SET);
    int got = dos_read(r.picture_handle, row_buffer.data(), unsigned(r.pair_bytes));
    r.file_row = got == r.pair_bytes ? first + 2 : -1;
    pair_as_stored = r.header.pixel_depth == 24 && r.rows_missing == 0 && got == r.pair_bytes;
    if (r.header.pixel_depth == 24 && !pair_as_stored) widen_24_bit_pair(r.pair_pixels);
    ++r.buffer_loads;
    r.first_row = first;
    r.last_row = first + 1;
}

void picture_read_next_pair()
{
    PictureReader& r = picture_reader;
    if (!r.compressed) {
        read_pair_at(r.last_row + 1);
        return;
    }
    packets_decode(std::span<uint8_t>(row_buffer.data(), row_buffer.size()), r.pair_pixels);
    pair_as_stored = false;
    if (r.header.pixel_depth == 24) widen_24_bit_pair(r.pair_pixels);
    ++r.buffer_loads;
    r.first_row += 2;
    r.last_row += 2;
}

const uint8_t* picture_row_buffer() { return row_buffer.data(); }

// Bytes a colour-map entry takes in the buffer: 32-bit entries (blue,
// green, red, attribute) are held as their 24-bit colour.
static int32_t held_entry_bytes(const PictureReader& r)
{
    return r.header.colour_map_entry_size == 32 ? 3 : r.map_entry_bytes;
}

static int32_t held_map_bytes(const PictureReader& r)
{
    return int32_t(r.header.colour_map_length) * held_entry_bytes(r);
}

static void load_colour_map(PictureReader& r)
{
    ColourMap& map = *r.colour_map;
    int handle = r.picture_handle;
    if (r.header.colour_map_type != 1) {
        dos_seek(handle, r.map_bytes, DOS_SEEK_CUR);
        return;
    }
    if (held_map_bytes(r) > 768) {
        // Too big for the buffer: a grey ramp stands in for it.
        dos_seek(handle, r.map_bytes, DOS_SEEK_CUR);
        for (int n = 0; n < 256; ++n) map[3 * n] = map[3 * n + 1] = map[3 * n + 2] = uint8_t(n);
        r.map_replaced = TRUE_FLAG;
        return;
    }
    uint8_t* at = map.data() + int32_t(r.header.colour_map_first) * held_entry_bytes(r);
    if (r.header.colour_map_entry_size == 32) {
        // At most 256 entries of 4 bytes: read whole, then packed to 3 bytes each.
        std::array<uint8_t, 1024> entries{};
        dos_read(handle, entries.data(), unsigned(r.map_bytes));
        for (int32_t e = 0; e < r.header.colour_map_length; ++e) std::memcpy(at + 3 * e, &entries[size_t(4 * e)], 3);
    } else {
        dos_read(handle, at, unsigned(r.map_bytes));
    }
}

// Refusal on validation: the file is released and nothing can be served.
static int16_t refuse_picture()
{
    close_handle(picture_reader.picture_handle);
    return -2;
}

int16_t picture_open(const char* picture_name, ColourMap& colour_map)
{
    PictureReader& r = picture_reader;
    if (!picture_chosen) return -1;
    r.colour_map = &colour_map;
    ++r.buffer_loads;
    r.map_bytes = 0;
    r.map_lookup = 0;
    r.map_replaced = 0;
    r.compressed = 0;
    r.grey_alpha = 0;
    r.rows_missing = 0;
    if (r.picture_file_open) picture_close();
    // Until the first pair is held, every pixel is outside the picture.
    r.max_x = -1;
    r.max_y = -1;

    char name[PICTURE_NAME_BUFFER];
    if (!picture_file_name(picture_name, name)) return -1;
    int16_t status = read_targa_header(name, r.picture_handle, r.header);
    if (r.picture_handle != -1) r.picture_file_open = TRUE_FLAG;
    if (status == -1) return -1;
    TargaHeader& h = r.header;
    if (!header_valid(h)) return refuse_picture();
    // Pixels of any other size have no layout the reader knows: they would all be black.
    if (h.pixel_depth != 8 && h.pixel_depth != 15 && h.pixel_depth != 16 && h.pixel_depth != 24 && h.pixel_depth != 32) {
        dos_report_cause("the picture has %d bits a pixel; pictures of 8, 15, 16, 24 or 32 bits are read",
                         int(h.pixel_depth));
        return refuse_picture();
    }
    // 5-5-5 pixels in 2 bytes: the layout of 16-bit pixels, bit 15 unused.
    if (h.pixel_depth == 15) h.pixel_depth = 16;
    r.grey_alpha = (h.image_type == 3 || h.image_type == 11) && h.pixel_depth == 16 ? TRUE_FLAG : 0;

    r.bytes_per_pixel = int16_t((h.pixel_depth + 7) / 8);
    r.map_entry_bytes = int16_t((h.colour_map_entry_size + 7) / 8);
    r.map_bytes = int32_t(h.colour_map_length) * r.map_entry_bytes;
    // Sizes the fixed buffers cannot take are refused before anything is read into them.
    if (int32_t(h.width) * held_pixel_bytes(r.bytes_per_pixel) * 2 > ROW_BUFFER_BYTES) {
        dos_report_cause("the picture is %u pixels wide; at %d bits a pixel the reader takes %d", unsigned(h.width),
                         int(h.pixel_depth), ROW_BUFFER_BYTES / 2 / held_pixel_bytes(r.bytes_per_pixel));
        return refuse_picture();
    }
    if (h.colour_map_type == 1 && held_map_bytes(r) <= 768
        && int32_t(h.colour_map_first) * held_entry_bytes(r) + held_map_bytes(r) > COLOUR_MAP_BYTES)
        return refuse_picture();

    if (h.id_length != 0) dos_seek(r.picture_handle, h.id_length, DOS_SEEK_CUR);
    load_colour_map(r);
    r.map_lookup = (h.image_type == 1 && r.map_bytes <= 1024) || h.image_type == 9 ? TRUE_FLAG : 0;
    r.compressed = h.image_type > 8 ? TRUE_FLAG : 0;
    r.pair_bytes = int32_t(h.width) * r.bytes_per_pixel * 2;
    r.pair_pixels = int32_t(h.width) * 2;
    r.first_row = 0;
    r.last_row = 1;
    r.data_start = 18 + h.id_length + r.map_bytes;
    r.file_row = -1;

    if (r.compressed) {
        if (packets_begin(r.picture_handle, r.bytes_per_pixel) != 0) return refuse_picture();
        int16_t expanded = expand_picture();
        packets_end();
        if (expanded != 0) return -2;
    } else {
        // Rows the file holds completely; the pair reads never need the position kept.
        const long size = dos_seek(r.picture_handle, 0, DOS_SEEK_END);
        const long row_bytes = stored_row_bytes();
        const long complete = row_bytes == 0 ? long(h.height) : size > r.data_start ? (size - r.data_start) / row_bytes : 0;
        // Why a file holds less than its header says, when its host side
        // knows: a photo's decoder, and the rows it could not give.
        long not_given = 0;
        const std::string trouble = dos_file_trouble(r.picture_handle, &not_given);
        r.rows_missing = int32_t(std::clamp<long>(std::max(long(h.height) - complete, not_given), 0, long(h.height)));
        if (r.rows_missing >= int32_t(h.height)) {
            dos_report_cause("%s", trouble.empty() ? "the picture file has a header and no pixels" : trouble.c_str());
            return refuse_picture();
        }
        if (!trouble.empty()) dos_report_cause("%s", trouble.c_str());
    }
    read_pair_at(0);
    r.max_x = int32_t(h.width) - 1;
    r.max_y = int32_t(h.height) - 1;
    ++r.buffer_loads;
    return 0;
}

static constexpr SourcePixel BLACK_PIXEL = SOURCE_WORD << 24;

// Bottom-up files store the bottom row first; top-down files the top row.
static int32_t stored_row(int32_t y)
{
    const PictureReader& r = picture_reader;
    return (r.header.image_descriptor & TARGA_TOP_DOWN) ? r.max_y - y : y;
}

// Rows stored right to left hold the picture's right-hand pixel first.
static bool right_to_left() { return (picture_reader.header.image_descriptor & TARGA_RIGHT_TO_LEFT) != 0; }

static int32_t stored_column(int32_t x)
{
    return right_to_left() ? picture_reader.max_x - x : x;
}

// Brings stored row s into the row buffer. Going on forward keeps the pair
// boundaries of a front-to-back walk; going back holds s with the row the
// walk will want next: s + 1 in a bottom-up file, s - 1 in a top-down one,
// whose picture rows run backward through the file.
static void bring_in_row(int32_t s)
{
    PictureReader& r = picture_reader;
    if (s > r.last_row) {
        int32_t pairs = (s - r.last_row + 1) / 2;
        read_pair_at(r.first_row + 2 * pairs);
    } else if (r.header.image_descriptor & TARGA_TOP_DOWN) {
        read_pair_at(std::max<int32_t>(s - 1, 0));
    } else {
        read_pair_at(s);
    }
}

static bool map_entry_stored(uint8_t index)
{
    const PictureReader& r = picture_reader;
    if (r.map_replaced) return true;
    return r.header.colour_map_type == 1 && index >= r.header.colour_map_first
        && int32_t(index) < int32_t(r.header.colour_map_first) + r.header.colour_map_length;
}

// The colour of map index b.
static SourcePixel mapped_pixel(uint8_t b)
{
    const PictureReader& r = picture_reader;
    // An index the file's map does not cover has no colour: black.
    if (!map_entry_stored(b)) return BLACK_PIXEL;
    const ColourMap& map = *r.colour_map;
    switch (r.header.colour_map_entry_size) {
    case 24:
    case 32:   // held as 24-bit entries
        return SOURCE_RGB << 24 | uint32_t(map[3 * b + 2]) << 16 | uint32_t(map[3 * b + 1]) << 8 | map[3 * b];
    case 8:    // an entry of one byte is a grey level
        return SOURCE_GREY << 24 | map[b];
    default:   // 15 and 16: the 5-5-5 word of 16-bit pixels
        return SOURCE_WORD << 24 | uint32_t(map[2 * b + 1]) << 8 | map[2 * b];
    }
}

// Pixel i of the row buffer, the rows of the pair counted on from the first;
// `depth` is the picture's pixel depth.
static SourcePixel held_pixel(int32_t i, uint8_t depth)
{
    const PictureReader& r = picture_reader;
    switch (depth) {
    case 8: {
        uint8_t b = row_buffer[i];
        if (!r.map_lookup) return SOURCE_GREY << 24 | b;
        return mapped_pixel(b);
    }
    case 16:
        if (r.grey_alpha) return SOURCE_GREY << 24 | row_buffer[2 * i];
        return SOURCE_WORD << 24 | uint32_t(row_buffer[2 * i + 1]) << 8 | row_buffer[2 * i];
    case 24:
    case 32: {
        // Blue, green, red, and in a widened pixel a spare byte.
        const uint8_t* at = &row_buffer[size_t(pair_as_stored ? 3 : 4) * size_t(i)];
        return SOURCE_RGB << 24 | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
    }
    default:
        return 0;
    }
}

// Index in the row buffer of the start of row y, which is brought in first
// when it is not held.
static int32_t held_row_start(int32_t y)
{
    PictureReader& r = picture_reader;
    int32_t s = stored_row(y);
    if (s < r.first_row || s > r.last_row) bring_in_row(s);
    return (s - r.first_row) * (r.max_x + 1);
}

SourcePixel picture_pixel(int32_t x, int32_t y)
{
    const PictureReader& r = picture_reader;
    if (x < 0 || y < 0 || x > r.max_x || y > r.max_y) return BLACK_PIXEL;
    return held_pixel(held_row_start(y) + stored_column(x), r.header.pixel_depth);
}

// The words of the 256 map indices as the map stands now.
static const std::array<uint16_t, 256>& map_index_words()
{
    const PictureReader& r = picture_reader;
    const TargaHeader& h = r.header;
    MapWords& m = map_words;
    const uint8_t* map = r.colour_map->data();
    if (m.made && m.map_replaced == r.map_replaced && m.colour_map_type == h.colour_map_type
        && m.colour_map_entry_size == h.colour_map_entry_size && m.colour_map_first == h.colour_map_first
        && m.colour_map_length == h.colour_map_length && std::memcmp(m.map.data(), map, m.map.size()) == 0)
        return m.words;
    m.made = true;
    m.map_replaced = r.map_replaced;
    m.colour_map_type = h.colour_map_type;
    m.colour_map_entry_size = h.colour_map_entry_size;
    m.colour_map_first = h.colour_map_first;
    m.colour_map_length = h.colour_map_length;
    std::memcpy(m.map.data(), map, m.map.size());
    for (int b = 0; b < 256; ++b) m.words[size_t(b)] = source_colour_word(mapped_pixel(uint8_t(b)));
    return m.words;
}

// The 15-bit word of a held blue, green, red (and spare or attribute) pixel,
// as source_colour_word makes it of the served pixel.
static uint16_t held_rgb_word(uint32_t v)
{
    return uint16_t(((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F));
}

// Held blue, green, red pixels of 4 bytes (24-bit rows are widened) into
// colour words.
static void decode_rgb_pixels(const uint8_t* at, uint16_t* out, int32_t pixels)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Eight pixels a round. Per 32-bit lane: blue and red, masked to their
    // top five bits, meet in one multiply-add (blue + 1024 red, 8 times the
    // wanted sum), green is shifted into place, and the eight words, each
    // below 0x8000, pack without saturating.
    const __m128i blue_red = _mm_set1_epi32(0x00F8'00F8), green = _mm_set1_epi32(0x0000'F800);
    const __m128i scale = _mm_set1_epi32(0x0400'0001);
    auto words = [&](__m128i v) {
        const __m128i sum = _mm_madd_epi16(_mm_and_si128(v, blue_red), scale);
        return _mm_or_si128(_mm_srli_epi32(sum, 3), _mm_srli_epi32(_mm_and_si128(v, green), 6));
    };
    for (; i + 8 <= pixels; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(words(a), words(b)));
    }
#endif
    for (; i < pixels; ++i) {
        const uint8_t* p = at + 4 * i;
        out[i] = held_rgb_word(HOST_LITTLE_ENDIAN ? load_32(p) : uint32_t(p[0] | p[1] << 8 | p[2] << 16));
    }
}

// Blue, green, red pixels of 3 bytes as stored into colour words.
static void decode_stored_rgb_pixels(const uint8_t* at, uint16_t* out, int32_t pixels)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Eight pixels a round, two to a 64-bit lane as widen_24_bit_pair places
    // them (the first stays, the second moves up a byte), then as
    // decode_rgb_pixels makes the words. A round reads at most two bytes past
    // its last pixel, which the row buffer holds.
    const __m128i blue_red = _mm_set1_epi32(0x00F8'00F8), green = _mm_set1_epi32(0x0000'F800);
    const __m128i scale = _mm_set1_epi32(0x0400'0001);
    const __m128i low = _mm_set1_epi64x(0x0000'0000'00FF'FFFF), high = _mm_set1_epi64x(0x00FF'FFFF'0000'0000);
    auto four = [&](const uint8_t* p) {
        const __m128i v = _mm_set_epi64x(int64_t(load_64(p + 6)), int64_t(load_64(p)));
        return _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_slli_epi64(v, 8), high));
    };
    auto words = [&](__m128i v) {
        const __m128i sum = _mm_madd_epi16(_mm_and_si128(v, blue_red), scale);
        return _mm_or_si128(_mm_srli_epi32(sum, 3), _mm_srli_epi32(_mm_and_si128(v, green), 6));
    };
    if constexpr (HOST_LITTLE_ENDIAN)
        for (; i + 8 <= pixels; i += 8) {
            const __m128i a = words(four(at + 3 * i)), b = words(four(at + 3 * i + 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
        }
#endif
    for (; i < pixels; ++i) {
        const uint8_t* p = at + 3 * i;
        out[i] = held_rgb_word(uint32_t(p[0] | p[1] << 8 | p[2] << 16));
    }
}

// `pixels` pixels from `at` in the row buffer into colour words, one loop for
// each kind of held pixel.
static void decode_pixels(const uint8_t* at, uint16_t* out, int32_t pixels)
{
    const PictureReader& r = picture_reader;
    switch (r.header.pixel_depth) {
    case 8:
        if (r.map_lookup) {
            const std::array<uint16_t, 256>& words = map_index_words();
            for (int32_t i = 0; i < pixels; ++i) out[i] = words[at[i]];
        } else {
            for (int32_t i = 0; i < pixels; ++i) out[i] = uint16_t((at[i] >> 3) * 0x421);
        }
        break;
    case 16:
        if (r.grey_alpha) {
            for (int32_t i = 0; i < pixels; ++i) out[i] = uint16_t((at[2 * i] >> 3) * 0x421);
        } else if constexpr (HOST_LITTLE_ENDIAN) {
            std::memcpy(out, at, 2 * size_t(pixels));
        } else {
            for (int32_t i = 0; i < pixels; ++i) out[i] = uint16_t(at[2 * i] | at[2 * i + 1] << 8);
        }
        break;
    case 24:
        if (pair_as_stored) {
            decode_stored_rgb_pixels(at, out, pixels);
            break;
        }
        decode_rgb_pixels(at, out, pixels);
        break;
    case 32:
        decode_rgb_pixels(at, out, pixels);
        break;
    default:
        std::fill_n(out, pixels, uint16_t(0));
        break;
    }
}

// Row `half` (0 or 1) of the pair into its colour words.
static void decode_held_row(int32_t half)
{
    const PictureReader& r = picture_reader;
    const int32_t width = r.max_x + 1, first = half * width;
    uint16_t* words = &held_words[size_t(first)];
    const size_t pixel_bytes = pair_as_stored ? 3 : size_t(held_pixel_bytes(r.bytes_per_pixel));
    decode_pixels(&row_buffer[size_t(first) * pixel_bytes], words, width);
    if (right_to_left()) std::reverse(words, words + width);
    held_words_loads[size_t(half)] = r.buffer_loads;
}

const uint16_t* picture_held_words(int32_t y)
{
    const PictureReader& r = picture_reader;
    if (y < 0 || y > r.max_y) return nullptr;
    const int32_t s = stored_row(y);
    if (s < r.first_row || s > r.last_row) return nullptr;
    const int32_t half = s - r.first_row;
    if (held_words_loads[size_t(half)] != r.buffer_loads) decode_held_row(half);
    return &held_words[half * (r.max_x + 1)];
}

int32_t picture_rows_missing() { return picture_reader.rows_missing; }

int16_t picture_close()
{
    picture_reader.picture_file_open = 0;
    close_handle(picture_reader.picture_handle);
    picture_reader.file_row = -1;
    // An expanded picture's handle is the work file, which goes with it.
    return 0;
}
