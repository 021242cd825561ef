// Run-length TARGA pictures (types 9, 10, 11): a buffered packet decoder and
// the one-time expansion of the open picture into the plain work file,
// which the reader can then seek in. The work file is the run's own: no
// other run and no file of the user's ("pavo.bak" among them) is touched.
//
// Packets: a header byte (bit 7 set: run, clear: raw; bits 0..6 the pixel
// count minus one), then one pixel for a run or the count's pixels for a raw
// packet. Packets run on from one row into the next.
#pragma once

#include <cstdint>
#include <span>

constexpr int PACKET_BLOCK_BYTES = 8192;      // input block tried first
constexpr int PACKET_BLOCK_SMALLEST = 128;    // halving stops here
// The largest work file an expansion writes. A few bytes of run-length data
// can claim 65,535 rows of 6,200 pixels (1.6 GB); a picture whose expansion
// would pass this size takes the disk-full path before anything is written.
constexpr int64_t WORK_FILE_LIMIT_BYTES = int64_t(256) << 20;

struct PacketInput {
    uint8_t* input_buffer;       // far block, nullptr when none
    int32_t input_size;          // 8192 or the largest power of two down to 128 that could be had
    int32_t input_next;          // offset of the next unread byte; > input_size forces a refill
    int input_handle;
    int16_t input_pixel_bytes;   // 1..4
    int16_t packet_left;         // pixels still due from the current packet, 0: read a header
    int16_t packet_is_run;
    uint8_t run_pixel[4];
    int32_t input_filled;        // bytes the last refill found in the file
    int64_t pixels_out;          // pixels decoded since packets_begin
    int64_t first_stale_pixel;   // the first pixel made of bytes from beyond the end of the file, -1 none
};

extern PacketInput packet_input;

// The far heap the input block comes from. A DOS program shares it with
// everything else loaded; tests set how much of it is free (-1: plenty).
void far_heap_set_free(int32_t bytes);
int32_t far_heap_free();

// Allocates the input block (halving from 8192 down to 128 bytes until one
// can be had) for reading packets from `handle`. 0, or -1 without a block.
int16_t packets_begin(int handle, int16_t bytes_per_pixel);
// Writes exactly `pixel_count` pixels to `destination`, carrying the packet
// stream on from the previous call. Pixels that would not fit the
// destination are decoded and dropped, never written past it.
void packets_decode(std::span<uint8_t> destination, int32_t pixel_count);
// Frees the input block.
void packets_end();

// Expands the open run-length picture into the work file and hands it
// to the reader. 0; -1 when the message window cannot be opened; -2 when a
// write to the work file falls short (disk full).
int16_t expand_picture();
