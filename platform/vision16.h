// The VISION 16 video digitizer board as a device of the machine.
//
// Ports (8-bit, from the port base, 208h unless the jumpers say otherwise):
//   +0 write  control register 0: bits 1..0 acquisition mode (0 none, 2 live,
//             3 capture), bit 7 clear mode (writes go to both lines of a pair)
//   +0 read   status: bit 0 is 1 in the first half of every video frame and
//             0 in the second; bit 1 is 1 while a frame is ready for capture
//             (live or capture mode, signal present, one whole frame taken)
//   +1 write  control register 1: bit 2 low = serial parameter load, bit 3
//             serial clock, bit 4 serial data (taken on the clock's fall)
//   +2, +3    write only, no effect the program sees
//   +4, +5    write-enable mask, low and high byte: a 0 bit keeps that pixel bit
//
// Memory window (16 KB, DC00h unless the jumpers say otherwise):
//   0000h-03FFh  pixel area: word x is pixel x of the selected line
//   0800h-0BFFh  line select: reading word n selects line n (reads FFh)
//   the rest of the window reads FFh and ignores writes
//
// The frame buffer is 512 lines of 512 colour words (red 14..10, green 9..5,
// blue 4..0). The video picture fills lines 1..486, its top row on line 1.
//
// Where the board sits: like the jumpers on the card, the port base and the
// window segment are read at boot from EV680 in the environment (its P and A
// options, hexadecimal, upper or lower case), so the board is where the
// program's configuration says it is; the defaults are 208h and DC00h. The
// jumpers reach ports 100h-3FAh and windows from A000h to FC00h: a value
// outside those leaves the default.
//
// The board follows the machine's clock: 30 frames a second, 25 with PAL
// video. It catches up with the clock whenever it is accessed.
//
// Its video input (PAVO_VIDEO) is the built-in test signal, a still picture,
// or a video file or camera (video_source.h), each picture fitted into the
// 512 x 486 video lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t VISION16_DEFAULT_PORT = 0x208;
constexpr uint16_t VISION16_DEFAULT_WINDOW = 0xDC00;
constexpr int VISION16_LINES = 512;
constexpr int VISION16_COLUMNS = 512;
constexpr int VISION16_VIDEO_FIRST_LINE = 1;    // the video picture's top row
constexpr int VISION16_VIDEO_LINES = 486;
constexpr uint32_t VISION16_WINDOW_BYTES = 0x4000;

enum class Vision16Source { test_signal, picture, video, none };

// --- where it is and what it shows --------------------------------------------
bool vision16_present();
uint16_t vision16_port_base();
uint16_t vision16_window();
Vision16Source vision16_source();
// Moves the board to other ports and window (as if its jumpers were reset).
void vision16_set_address(uint16_t port_base, uint16_t window_segment);
// Parses the P and A options out of an EV680 value the way the board's
// installation reads them; the values absent from `text` keep the defaults.
void vision16_address_from_options(const char* text, uint16_t& port_base, uint16_t& window_segment);
// PAL video: 25 frames a second instead of 30.
void vision16_set_pal(bool pal);
bool vision16_pal();
// Replaces the video source: "" test signal, "none", a video file or a V4L2
// camera (video_source.h; a file plays from `video_start_us` into it, and
// loops), or a TARGA picture file. False (and no signal) when the source
// cannot be used; `error` says why.
bool vision16_set_source(const std::string& source, std::string& error, uint64_t video_start_us = 0);
// Which source the board's monitor shows, for its caption: "test signal",
// "picture NAME", "NAME 0:03.2 of 0:10.0" (a video file), "camera DEVICE",
// "no video signal".
std::string vision16_source_caption();

// --- state, for tests and the front ends ---------------------------------------
// The frame buffer after catching up with the clock, line by line.
const std::array<uint16_t, VISION16_LINES * VISION16_COLUMNS>& vision16_frame();
uint16_t vision16_pixel(int line, int column);
// The frame buffer as 8-bit RGB, line by line (v << 3 | v >> 2 of each five
// bits): what the board's own monitor shows. `lines` lines from `first_line`
// (the whole buffer by default).
std::vector<uint8_t> vision16_frame_rgb(int first_line = 0, int lines = VISION16_LINES);
void vision16_set_pixel(int line, int column, uint16_t value);
uint8_t vision16_control0();
uint8_t vision16_control1();
uint16_t vision16_write_mask();
int vision16_selected_line();
// Video frames since boot at the current time.
uint64_t vision16_frame_number();
// Whole frames taken into the frame buffer since boot (live and capture).
uint64_t vision16_frames_taken();

// The values of the last serial parameter load, in the order received.
struct Vision16SerialLoad {
    int count = 0;                       // whole 6-bit values received
    std::array<uint8_t, 16> values{};    // the first 16 of them
    int loads = 0;                       // serial loads begun since boot
};
const Vision16SerialLoad& vision16_serial_load();

// The built-in test signal: eight colour bars that move one bar width to
// the right every eight frames (8 columns a frame), over a grey ramp in the
// lowest sixth of the picture. `row` counts from the picture's top (0..485).
uint16_t vision16_test_signal(int column, int row, uint64_t frame);
