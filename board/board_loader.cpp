// Board pictures (.PIX) are TARGA files of 16-bit pixels. Their rows go
// straight from the file into the board's pixel area, one file row per board
// line, the picture's top row on the lower line number. In a run-length file
// the lines are always 512 pixels long: packets wrap to the next line at
// column 512 whatever the header's width. Rows stored right to left
// (image_descriptor bit 4) are turned round on the way: the last pixel of a
// stored row is the picture's leftmost.
#include "board/board_loader.h"

#include "board/board_library.h"
#include "core/settings.h"
#include "input/picture_reader.h"
#include "platform/dos.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int TARGA_HEADER_SIZE = 18;
constexpr int16_t LAST_PICTURE_LINE = 489;   // where the bottom row of a top-down picture goes
constexpr int ROW_BYTES = BOARD_COLUMNS * 2;

struct BoardPictureHeader {
    uint8_t id_length;
    uint8_t colour_map_type;
    uint8_t image_type;
    uint16_t colour_map_length;
    uint8_t colour_map_entry_size;
    uint16_t width;
    uint16_t height;
    uint8_t image_descriptor;
};

uint16_t word_at(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

// Missing bytes of a short file read as 0.
BoardPictureHeader decode_header(const uint8_t* raw)
{
    BoardPictureHeader h;
    h.id_length = raw[0];
    h.colour_map_type = raw[1];
    h.image_type = raw[2];
    h.colour_map_length = word_at(raw + 5);
    h.colour_map_entry_size = raw[7];
    h.width = word_at(raw + 12);
    h.height = word_at(raw + 14);
    h.image_descriptor = raw[17];
    return h;
}

bool on_board(int line) { return line >= 0 && line < BOARD_LINES; }

// Rows of the last picture loaded that its file ended before completing.
int32_t rows_missing = 0;

// Where a stored row's pixels go on their line: from column 0 on, or, for a
// row stored right to left, from the last of its `width` columns backward.
struct LinePlacement {
    bool mirrored;
    int width;   // columns the row covers, at most 512
};

// Stores pixel bytes on a board line from stored position x on; a line the
// board does not have (a header taller than the frame) takes nothing, rather
// than the line that happened to be selected.
void store_on_line(const LinePlacement& at, int line, int x, uint8_t* bytes, int words)
{
    if (!on_board(line) || words <= 0) return;
    if (at.mirrored) {
        for (int i = 0, j = words - 1; i < j; ++i, --j) std::swap_ranges(bytes + 2 * i, bytes + 2 * i + 2, bytes + 2 * j);
        x = at.width - x - words;
        if (x < 0) {   // words beyond the row's first column are not stored
            bytes -= 2 * x;
            words += x;
            x = 0;
        }
    }
    board_select_line(int16_t(line));
    board_store_pixels(int16_t(x), bytes, words);
}

// Fills stored positions x0..x1 (clamped at the line's end) of a board line.
void fill_on_line(const LinePlacement& at, int line, int x0, int x1)
{
    if (!on_board(line)) return;
    if (at.mirrored) {
        const int last = std::min(x1, at.width - 1);
        x1 = at.width - 1 - x0;
        x0 = at.width - 1 - last;
    }
    board_fill_line(int16_t(line), int16_t(x0), int16_t(x1));
}

// Buffered reading of the packet stream.
struct PacketInput {
    int handle;
    std::array<uint8_t, 4096> buffer{};
    int filled = 0;
    int at = 0;
    bool ended = false;

    bool byte(uint8_t& out)
    {
        if (at == filled) {
            filled = ended ? 0 : dos_read(handle, buffer.data(), unsigned(buffer.size()));
            at = 0;
            if (filled <= 0) {
                filled = 0;
                ended = true;
                return false;
            }
        }
        out = buffer[size_t(at++)];
        return true;
    }
    // Up to `count` bytes; how many there were.
    int bytes(uint8_t* out, int count)
    {
        int n = 0;
        while (n < count && byte(out[n])) ++n;
        return n;
    }
};

int16_t close_result(int handle) { return dos_close(handle) == 0 ? 0 : -1; }

int16_t load_uncompressed(const char* path, long data_start, const BoardPictureHeader& h, int step, int start, int end)
{
    int handle = dos_open_picture(path);
    if (handle < 0) return -1;
    const long size = dos_seek(handle, 0, DOS_SEEK_END);
    if (h.width != 0) {
        const long complete = size > data_start ? (size - data_start) / (long(h.width) * 2) : 0;
        rows_missing = int32_t(std::max<long>(0, long(h.height) - complete));
    }
    dos_seek(handle, data_start, DOS_SEEK_SET);
    // A row wider than the board's line keeps only the picture's first 512
    // pixels: the first stored, or the last of a row stored right to left.
    int row_bytes = h.width * 2;
    int stored_bytes = row_bytes < ROW_BYTES ? row_bytes : ROW_BYTES;
    const LinePlacement at{(h.image_descriptor & TARGA_RIGHT_TO_LEFT) != 0, stored_bytes / 2};
    const int skipped_before = at.mirrored ? row_bytes - stored_bytes : 0;
    std::array<uint8_t, ROW_BYTES> row;
    for (int line = start; line != end;) {
        line += step;
        if (!on_board(line)) {
            dos_seek(handle, row_bytes, DOS_SEEK_CUR);
            continue;
        }
        if (skipped_before) dos_seek(handle, skipped_before, DOS_SEEK_CUR);
        // A short file leaves the rest of the line as it was.
        int got = dos_read(handle, row.data(), unsigned(stored_bytes));
        if (got > 0) store_on_line(at, line, 0, row.data(), got / 2);
        if (row_bytes - skipped_before > stored_bytes) dos_seek(handle, row_bytes - skipped_before - stored_bytes, DOS_SEEK_CUR);
    }
    return close_result(handle);
}

int16_t load_run_length(const char* path, long data_start, const BoardPictureHeader& h, int step, int start, int end)
{
    const LinePlacement at{(h.image_descriptor & TARGA_RIGHT_TO_LEFT) != 0, BOARD_COLUMNS};
    start += step;
    end += step;
    int handle = dos_open_picture(path);
    if (handle < 0) return -1;
    dos_seek(handle, data_start, DOS_SEEK_SET);
    PacketInput in{handle};
    std::array<uint8_t, ROW_BYTES> pixels;
    int x = 0;
    int line = start;
    if (on_board(line)) board_select_line(int16_t(line));
    // Every packet moves x on by at least one pixel, so the lines run out;
    // a stream that ends early leaves the lines after it as they were.
    while (line != end) {
        uint8_t header = 0;
        if (!in.byte(header)) break;
        int count = (header & 0x7F) + 1;
        if (header & 0x80) {
            uint8_t value[2];
            if (in.bytes(value, 2) != 2) break;
            board_set_fill_colour(word_at(value));
            fill_on_line(at, line, x, x + count - 1);   // clamped at column 511
            if (x + count < BOARD_COLUMNS) {
                x += count;
            } else {
                // The wrapped part; its last pixel is overwritten by the next packet.
                x = x + count - BOARD_COLUMNS;
                line += step;
                fill_on_line(at, line, 0, x);
            }
        } else if (x + count < BOARD_COLUMNS) {
            int got = in.bytes(pixels.data(), count * 2);
            store_on_line(at, line, x, pixels.data(), got / 2);
            if (got < count * 2) break;
            x += count;
        } else {
            int first = BOARD_COLUMNS - x;
            int got = in.bytes(pixels.data(), first * 2);
            store_on_line(at, line, x, pixels.data(), got / 2);
            if (got < first * 2) break;
            int rest = x + count - BOARD_COLUMNS;
            line += step;
            if (on_board(line)) board_select_line(int16_t(line));
            if (rest != 0) {
                got = in.bytes(pixels.data(), rest * 2);
                store_on_line(at, line, 0, pixels.data(), got / 2);
                if (got < rest * 2) break;
            }
            x = rest;
        }
    }
    // A stream that ended early leaves the line it was on and those after it.
    rows_missing = (end - line) * step;
    return close_result(handle);
}

}  // namespace

int32_t board_picture_rows_missing() { return rows_missing; }

int16_t board_load_picture(const char* name)
{
    rows_missing = 0;
    char path[NAMELENGTH + 4];
    size_t length = std::strlen(name);
    bool has_dot = std::strchr(name, '.') != nullptr;
    if (length + (has_dot ? 0 : 4) >= sizeof path) return -1;
    std::memcpy(path, name, length + 1);
    if (!has_dot) std::strcat(path, ".pix");

    int handle = dos_open_picture(path);
    if (handle < 0) return -1;
    uint8_t raw[TARGA_HEADER_SIZE] = {};
    dos_read(handle, raw, sizeof raw);
    if (dos_close(handle) != 0) return -1;
    BoardPictureHeader h = decode_header(raw);

    int step, start, end;
    if (h.image_descriptor & TARGA_TOP_DOWN) {
        step = 1;
        start = LAST_PICTURE_LINE - h.height;
        end = LAST_PICTURE_LINE;
    } else {
        step = -1;
        start = LAST_PICTURE_LINE;
        end = LAST_PICTURE_LINE - h.height;
    }
    long offset = h.id_length;
    if (h.colour_map_type != 0) offset += long(h.colour_map_length) * ((h.colour_map_entry_size + 7) / 8);
    long data_start = TARGA_HEADER_SIZE + offset;

    if (h.image_type == 2) return load_uncompressed(path, data_start, h, step, start, end);
    if (h.image_type == 10) return load_run_length(path, data_start, h, step, start, end);
    return -1;
}
