/*
 * Unpacks run-length packed pixels through one shared input block, and expands a whole compressed
 * picture into a plain work file that then stands in for it. Decoding runs from packets_begin
 * through repeated packets_decode calls to packets_end, with the position in the block and any
 * half-used packet kept in packet_input between calls. The first pixel the file could not fully
 * supply is noted there too, and expand_picture turns it into a count of missing rows.
 */
#include "input/packets.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "input/picture_reader.h"
#include "platform/dos.h"
#include "platform/winlib.h"

#include <algorithm>
#include <cstring>

PacketInput packet_input{};

// What is left of the far heap once the program and its tables are loaded;
// -1 leaves the host's memory as the only limit.
static int32_t far_free_bytes = -1;

void far_heap_set_free(int32_t bytes) { far_free_bytes = bytes; }
int32_t far_heap_free() { return far_free_bytes; }

// The budget is only checked and charged when it is not negative; nullptr means the request
// exceeds what is left.
static uint8_t* far_allocate(int32_t size)
{
    if (far_free_bytes >= 0 && size > far_free_bytes) return nullptr;
    if (far_free_bytes >= 0) far_free_bytes -= size;
    // Zeroed, so that a stream that ends early repeats known bytes.
    return new uint8_t[size]();
}

// The size must be the one given to far_allocate, or the budget drifts.
static void far_release(uint8_t* block, int32_t size)
{
    delete[] block;
    if (far_free_bytes >= 0) far_free_bytes += size;
}

// The block is deleted directly because the budget is reset to -1 just below, so there is nothing
// to credit.
static void reset_packet_input()
{
    if (packet_input.input_buffer) delete[] packet_input.input_buffer;
    packet_input = PacketInput{};
    packet_input.input_handle = -1;
    far_free_bytes = -1;
}
PAVO_STATE_RESET(reset_packet_input);

// Returns 0, or -1 for a pixel size outside 1 to 4 or when no block fits the budget. The previous
// block is released first, so a refused call leaves no input open.
int16_t packets_begin(int handle, int16_t bytes_per_pixel)
{
    PacketInput& p = packet_input;
    packets_end();
    // run_pixel holds one pixel of at most 4 bytes.
    if (bytes_per_pixel < 1 || bytes_per_pixel > 4) return -1;
    int32_t size = PACKET_BLOCK_BYTES;
    uint8_t* block = far_allocate(size);
    while (!block && size > PACKET_BLOCK_SMALLEST) {
        size /= 2;
        block = far_allocate(size);
    }
    if (!block) return -1;
    p.input_buffer = block;
    p.input_size = size;
    // Any position at or past input_size makes the first read refill the block.
    p.input_next = size + 1;
    p.input_handle = handle;
    p.input_pixel_bytes = bytes_per_pixel;
    p.packet_left = 0;
    p.packet_is_run = 0;
    std::memset(p.run_pixel, 0, sizeof p.run_pixel);
    p.input_filled = 0;
    p.pixels_out = 0;
    p.first_stale_pixel = -1;
    return 0;
}

// Past the end of the file the block keeps its older bytes.
static void refill()
{
    PacketInput& p = packet_input;
    // A negative result counts as zero bytes, which makes the whole block stale.
    p.input_filled = std::max(dos_read(p.input_handle, p.input_buffer, unsigned(p.input_size)), 0);
    p.input_next = 0;
}

// Pixel `pixel` takes the byte at input_next: when that byte lies beyond
// what the file held, the stream has run out from that pixel on.
static void note_byte_for(int64_t pixel)
{
    PacketInput& p = packet_input;
    if (p.first_stale_pixel < 0 && p.input_next >= p.input_filled) p.first_stale_pixel = pixel;
}

static uint8_t next_byte(int64_t pixel)
{
    PacketInput& p = packet_input;
    // The refill must come before the stale check, which compares against the new input_filled.
    if (p.input_next >= p.input_size) refill();
    note_byte_for(pixel);
    return p.input_buffer[p.input_next++];
}

// A packet may span calls: a run of 3 met with 2 pixels wanted leaves packet_left at 1, and the
// next call repeats run_pixel without reading a header. Bytes that do not fit the destination are
// dropped but still consumed, so the stream stays in step.
void packets_decode(std::span<uint8_t> destination, int32_t pixel_count)
{
    PacketInput& p = packet_input;
    if (!p.input_buffer) return;
    const size_t pixel_bytes = std::min(size_t(p.input_pixel_bytes), sizeof p.run_pixel);   // packets_begin refuses more
    size_t written = 0;     // bytes of the stream placed so far, fitting or not
    auto emit = [&](const uint8_t* bytes, size_t count) {
        if (written < destination.size()) {
            size_t fits = std::min(count, destination.size() - written);
            std::memcpy(destination.data() + written, bytes, fits);
        }
        written += count;
    };
    int32_t n = pixel_count;
    while (n > 0) {
        const int64_t pixel = p.pixels_out + (pixel_count - n);   // the next pixel to be written
        if (p.packet_left == 0) {
            uint8_t header = next_byte(pixel);
            p.packet_is_run = (header & 0x80) ? TRUE_FLAG : 0;
            // The low seven bits hold the count less one: 0x82 is a run of 3 pixels, 0x02 is 3
            // literal pixels.
            p.packet_left = int16_t((header & 0x7F) + 1);
            if (p.packet_is_run)
                for (size_t b = 0; b < pixel_bytes; ++b) p.run_pixel[b] = next_byte(pixel);
        }
        int32_t k = std::min<int32_t>(n, p.packet_left);
        n -= k;
        p.packet_left = int16_t(p.packet_left - k);
        if (p.packet_is_run) {
            for (int32_t j = 0; j < k; ++j) emit(p.run_pixel, pixel_bytes);
            continue;
        }
        const size_t packet_bytes = size_t(k) * pixel_bytes;
        size_t bytes = packet_bytes;
        while (bytes > 0) {
            if (p.input_next >= p.input_size) refill();
            size_t in_block = std::min(bytes, size_t(p.input_size - p.input_next));
            // With 3-byte pixels, a 4-pixel packet starting at pixel 10 and only 4 fresh bytes
            // left, 4 / 3 gives 1, so pixel 11 is the first stale one.
            if (p.first_stale_pixel < 0 && p.input_next + int32_t(in_block) > p.input_filled) {
                const size_t fresh = size_t(std::max(p.input_filled - p.input_next, 0));
                p.first_stale_pixel = pixel + int64_t((packet_bytes - bytes + fresh) / pixel_bytes);
            }
            emit(p.input_buffer + p.input_next, in_block);
            p.input_next += int32_t(in_block);
            bytes -= in_block;
        }
    }
    p.pixels_out += pixel_count;
}

// Leaves the file handle open and keeps first_stale_pixel readable. A second call does nothing
// more.
void packets_end()
{
    PacketInput& p = packet_input;
    if (p.input_buffer) far_release(p.input_buffer, p.input_size);
    p.input_buffer = nullptr;
    p.input_size = 0;
}

static void close_window(WinHandle window)
{
    win_hide(window);
    win_destroy(window);
}

// Returns 0 on success, -1 if the window cannot be made or shown, with the picture untouched, and
// -2 if the work file cannot take the data, with the picture closed.
int16_t expand_picture()
{
    PictureReader& r = picture_reader;
    WinHandle window = win_create(3, 68, 0x70);
    if (window == WIN_NONE) return -1;
    if (win_show(window, 10, 5, 1, 4) != 0) {
        win_destroy(window);
        return -1;
    }
    win_write(window, 1, 20, "Decompressing Image .........");
    win_hide_cursor();
    win_key_flush();

    const bool widened = r.header.pixel_depth == 24;
    // A pair is two rows, so four-byte pixels take 8 bytes per column: 5120 for a width of 640.
    const int32_t out_bytes = widened ? int32_t(r.header.width) * 8 : r.pair_bytes;
    // An odd height rounds up, so 481 rows make 241 pairs.
    const int32_t pairs = (int32_t(r.header.height) + 1) / 2;

    int work = -1;
    auto disk_full = [&]() -> int16_t {
        win_write(window, 1, 10, "Error on write!......Check Disk Space Remaining");
        win_tone(500, 5);
        win_key_read();
        close_window(window);
        if (work != -1) dos_close(work);
        dos_close(r.picture_handle);
        r.picture_handle = -1;
        return -2;
    };
    // The product is taken in 64 bits, as it can exceed 32.
    if (int64_t(pairs) * out_bytes > WORK_FILE_LIMIT_BYTES) {
        dos_report_cause("the picture would expand to %lld bytes, more than the work file's limit of %lld",
                         (long long)(int64_t(pairs) * out_bytes), (long long)WORK_FILE_LIMIT_BYTES);
        return disk_full();
    }

    work = dos_create_work_file();
    for (int32_t pair = 0; pair < pairs; ++pair) {
        picture_read_next_pair();
        // An unusable work-file handle falls short here too and takes the same path.
        if (dos_write(work, picture_row_buffer(), unsigned(out_bytes)) != out_bytes) return disk_full();
    }

    // The source is closed only once every pair is written; the reader then owns the work file,
    // rewound to its start.
    dos_close(r.picture_handle);
    r.picture_handle = work;
    dos_seek(work, 0, DOS_SEEK_SET);
    r.compressed = 0;
    // Rows before the first pixel made of bytes beyond the end of the file are whole.
    if (packet_input.first_stale_pixel >= 0 && r.header.width != 0) {
        // With 640 by 480 pixels and first stale pixel 64100, 100 rows are complete and 380
        // missing.
        const int64_t complete = packet_input.first_stale_pixel / r.header.width;
        r.rows_missing = int32_t(std::max<int64_t>(0, int64_t(r.header.height) - complete));
    }
    // The work file has no header, so pixels start at byte 0.
    r.data_start = 0;
    r.file_row = 0;
    if (widened) {
        r.header.pixel_depth = 32;
        r.bytes_per_pixel = 4;
        r.pair_bytes = int32_t(r.header.width) * 8;
    }
    close_window(window);
    return 0;
}
