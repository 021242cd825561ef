#include "input/picture_reader.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "input/packets.h"
#include "platform/dos.h"
#include "screen/picture_list.h"

#include <algorithm>
#include <cstring>

PictureReader picture_reader{};

// Two stored rows, 24-bit pixels widened to 4 bytes.
static std::array<uint8_t, ROW_BUFFER_BYTES> row_buffer{};
// The colour words of the row buffer's pixels (a pixel takes a byte at least),
// each row's decoded when first asked for after the buffer changed.
static std::array<uint16_t, ROW_BUFFER_BYTES> held_words{};
static std::array<uint32_t, 2> held_words_loads = {~0u, ~0u};   // buffer_loads when decoded, by row of the pair

static void reset_picture_reader()
{
    // The count runs on: an answer given before the reset must not pass for a later one.
    const uint32_t loads = picture_reader.buffer_loads + 1;
    picture_reader = PictureReader{};
    picture_reader.buffer_loads = loads;
    picture_reader.picture_handle = -1;
    picture_reader.max_x = -1;
    picture_reader.max_y = -1;
    picture_reader.file_row = -1;
    row_buffer.fill(0);
    held_words_loads.fill(loads - 1);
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
// read leaves the missing bytes 0.
static uint16_t read_field(int handle, unsigned size)
{
    uint8_t b[2] = {0, 0};
    dos_read(handle, b, size);
    return uint16_t(b[0] | b[1] << 8);
}

int16_t read_targa_header(const char* name, int& handle_out, TargaHeader& header_out)
{
    handle_out = dos_open(name, DOS_READ);
    if (handle_out == -1) return -1;
    header_out = TargaHeader{};
    header_out.id_length = uint8_t(read_field(handle_out, 1));
    header_out.colour_map_type = uint8_t(read_field(handle_out, 1));
    header_out.image_type = uint8_t(read_field(handle_out, 1));
    header_out.colour_map_first = read_field(handle_out, 2);
    header_out.colour_map_length = read_field(handle_out, 2);
    header_out.colour_map_entry_size = uint8_t(read_field(handle_out, 1));
    header_out.x_origin = read_field(handle_out, 2);
    header_out.y_origin = read_field(handle_out, 2);
    header_out.width = read_field(handle_out, 2);
    header_out.height = read_field(handle_out, 2);
    header_out.pixel_depth = uint8_t(read_field(handle_out, 1));
    header_out.image_descriptor = uint8_t(read_field(handle_out, 1));
    switch (header_out.image_type) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 32: case 33:
        return 0;
    default:
        return -1;
    }
}

static bool header_valid(const TargaHeader& h)
{
    if (h.colour_map_type > 1) return false;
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

// From the last pixel down, so that no pixel is overwritten before it moves.
// Each pixel moves as four bytes, the fourth (not part of it) becoming the spare 0.
static void widen_24_bit_pair(int32_t pixels)
{
    uint8_t* bytes = row_buffer.data();
    for (int32_t i = pixels - 1; i >= 0; --i) {
        uint8_t pixel[4];
        std::memcpy(pixel, bytes + 3 * i, 4);
        pixel[3] = 0;
        std::memcpy(bytes + 4 * i, pixel, 4);
    }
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
    if (r.header.pixel_depth == 24) widen_24_bit_pair(r.pair_pixels);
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
    if (r.header.pixel_depth == 24) widen_24_bit_pair(r.pair_pixels);
    ++r.buffer_loads;
    r.first_row += 2;
    r.last_row += 2;
}

const uint8_t* picture_row_buffer() { return row_buffer.data(); }

// Copies run_state.picture_name into the name buffer, adding ".TGA" to a name
// without a dot. False when the result does not fit.
static bool picture_file_name(char (&name)[PICTURE_NAME_BUFFER])
{
    const char* picture = run_state.picture_name;
    size_t length = strnlen(picture, sizeof run_state.picture_name);
    bool has_dot = memchr(picture, '.', length) != nullptr;
    size_t needed = length + (has_dot ? 0 : 4);
    if (needed >= sizeof name) return false;
    memcpy(name, picture, length);
    name[length] = 0;
    if (!has_dot) strcat(name, ".TGA");
    return true;
}

static void load_colour_map(PictureReader& r)
{
    ColourMap& map = *r.colour_map;
    int handle = r.picture_handle;
    if (r.header.colour_map_type == 1 && r.map_bytes <= 768) {
        dos_read(handle, map.data() + int32_t(r.header.colour_map_first) * r.map_entry_bytes, unsigned(r.map_bytes));
    } else if (r.header.colour_map_type == 1) {
        // Too big for the buffer: a grey ramp stands in for it.
        dos_seek(handle, r.map_bytes, DOS_SEEK_CUR);
        for (int n = 0; n < 256; ++n) map[3 * n] = map[3 * n + 1] = map[3 * n + 2] = uint8_t(n);
        r.map_replaced = TRUE_FLAG;
    } else {
        dos_seek(handle, r.map_bytes, DOS_SEEK_CUR);
    }
}

// Refusal on validation: the file is released and nothing can be served.
static int16_t refuse_picture()
{
    close_handle(picture_reader.picture_handle);
    return -2;
}

int16_t picture_open(ColourMap& colour_map)
{
    PictureReader& r = picture_reader;
    if (picture_list.dir_selected == -1) return -1;
    r.colour_map = &colour_map;
    ++r.buffer_loads;
    r.map_bytes = 0;
    r.map_lookup = 0;
    r.map_replaced = 0;
    r.compressed = 0;
    if (r.picture_file_open) picture_close();
    // Until the first pair is held, every pixel is outside the picture.
    r.max_x = -1;
    r.max_y = -1;

    char name[PICTURE_NAME_BUFFER];
    if (!picture_file_name(name)) return -1;
    int16_t status = read_targa_header(name, r.picture_handle, r.header);
    if (r.picture_handle != -1) r.picture_file_open = TRUE_FLAG;
    if (status == -1) return -1;
    const TargaHeader& h = r.header;
    if (!header_valid(h)) return refuse_picture();

    r.bytes_per_pixel = int16_t((h.pixel_depth + 7) / 8);
    r.map_entry_bytes = int16_t((h.colour_map_entry_size + 7) / 8);
    r.map_bytes = int32_t(h.colour_map_length) * r.map_entry_bytes;
    // Sizes the fixed buffers cannot take are refused before anything is read into them.
    if (int32_t(h.width) * held_pixel_bytes(r.bytes_per_pixel) * 2 > ROW_BUFFER_BYTES) return refuse_picture();
    if (h.colour_map_type == 1 && r.map_bytes <= 768
        && int32_t(h.colour_map_first) * r.map_entry_bytes + r.map_bytes > COLOUR_MAP_BYTES)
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

// Pixel i of the row buffer, the rows of the pair counted on from the first;
// `depth` is the picture's pixel depth.
static SourcePixel held_pixel(int32_t i, uint8_t depth)
{
    const PictureReader& r = picture_reader;
    switch (depth) {
    case 8: {
        uint8_t b = row_buffer[i];
        if (!r.map_lookup) return SOURCE_GREY << 24 | b;
        // An index the file's map does not cover has no colour: black.
        if (!map_entry_stored(b)) return BLACK_PIXEL;
        const ColourMap& map = *r.colour_map;
        if (r.header.colour_map_entry_size == 24)
            return SOURCE_RGB << 24 | uint32_t(map[3 * b + 2]) << 16 | uint32_t(map[3 * b + 1]) << 8 | map[3 * b];
        return SOURCE_WORD << 24 | uint32_t(map[2 * b + 1]) << 8 | map[2 * b];
    }
    case 16:
        return SOURCE_WORD << 24 | uint32_t(row_buffer[2 * i + 1]) << 8 | row_buffer[2 * i];
    case 24:
    case 32: {
        // The widened pixel: blue, green, red and a spare byte.
        const uint8_t* at = &row_buffer[4 * size_t(i)];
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
    return held_pixel(held_row_start(y) + x, r.header.pixel_depth);
}

// Row `half` (0 or 1) of the pair into its colour words.
static void decode_held_row(int32_t half)
{
    const PictureReader& r = picture_reader;
    const int32_t first = half * (r.max_x + 1), end = first + r.max_x + 1;
    auto decode = [first, end](uint8_t depth) {
        for (int32_t i = first; i < end; ++i) held_words[i] = source_colour_word(held_pixel(i, depth));
    };
    // Each common depth gets a loop of its own, without a test of the depth per pixel.
    switch (r.header.pixel_depth) {
    case 16: decode(16); break;
    case 24: case 32: decode(24); break;
    default: decode(r.header.pixel_depth); break;
    }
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

int16_t picture_close()
{
    picture_reader.picture_file_open = 0;
    close_handle(picture_reader.picture_handle);
    picture_reader.file_row = -1;
    dos_delete(WORK_FILE);
    return 0;
}
