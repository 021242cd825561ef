// The VISION 16 board: configuration from EV680, the conflict checks and
// memory test of the probe, set-up with the serial load of the six video
// parameters, pixel and line access through the memory window, and the
// acquisition controls behind live video and capture.
//
// This is the only code that touches the board. Pixels are colour words
// (red 14..10, green 9..5, blue 4..0). Picture row y is board line 486 - y.
#pragma once

#include <cstdint>

constexpr int16_t BOARD_COLUMNS = 512;
constexpr int16_t BOARD_LINES = 512;
constexpr int BOARD_NAME_SIZE = 10;        // "VISION 16" and the terminator
constexpr int BOARD_EXTENSION_SIZE = 5;    // ".PIX" and the terminator

// Offsets inside the memory window.
constexpr uint16_t BOARD_PIXEL_AREA = 0x0000;    // word x: pixel x of the selected line
constexpr uint16_t BOARD_LINE_SELECT = 0x0800;   // reading word n selects line n
constexpr uint32_t BOARD_WINDOW_BYTES = 0x4000;  // what the conflict checks count

// Acquisition mode in bits 0 and 1 of control register 0.
constexpr uint16_t BOARD_MODE_BITS = 0x03;
constexpr uint16_t BOARD_MODE_NONE = 0x00;
constexpr uint16_t BOARD_MODE_LIVE = 0x02;
constexpr uint16_t BOARD_MODE_CAPTURE = 0x03;

// A frame wait that sees no frame for this long gives up: a board without a
// video signal (or one that does not answer) must not hang the program.
constexpr uint64_t FRAME_WAIT_LIMIT_US = 2000000;

struct FarPointer {
    uint16_t segment;
    uint16_t offset;
};

struct BoardConfig {
    uint16_t port_base;     // first of the six ports
    uint16_t control0;      // shadow of control register 0 (low byte)
    uint16_t control1;      // shadow of control register 1 (low byte)
    int16_t param_h;        // video parameters, 0..63, sent at set-up
    int16_t param_s;
    int16_t param_c;
    int16_t param_o;
    int16_t param_g;
    FarPointer window;      // start of the memory window
    uint16_t fill_colour;   // pixel value of the line fill
};

extern BoardConfig board_config;

// The defaults, before EV680 is read.
void reset_board_config();

// Reads the options of an EV680 value into board_config, converting the text
// to upper case in place. 0, or -1 when a character is not an option (the
// options read before it have been applied).
int16_t board_parse_options(char* text);

void board_identify(int16_t& first_col_out, int16_t& first_row_out, int16_t& last_col_out,
                    int16_t& last_row_out, char* name_out, char* extension_out);
// 1 ready, -1 not (bad EV680, ROM or expanded-memory conflict, memory test).
int16_t board_probe();
// As board_probe, with the internal code: 1, or -1 EV680, -2 adapter ROM,
// -3 expanded memory, -4 memory test.
int16_t board_probe_code();
void board_release();

uint16_t board_read_pixel(int16_t x, int16_t y);
void board_write_pixel(uint16_t value, int16_t x, int16_t y);
void board_invert_pixel(int16_t x, int16_t y);
void board_set_fill_colour(uint16_t value);
void board_fill_line(int16_t line, int16_t x0, int16_t x1);
void board_clear(uint16_t colour);

// Raw line access for the picture loader: selects board line `line`
// (nothing happens for a line outside 0..511, which the board does not have).
void board_select_line(int16_t line);
// Stores `count` pixel words, given as little-endian bytes, into the pixel
// area of the selected line from column x on; words beyond column 511 are
// not stored.
void board_store_pixels(int16_t x, const uint8_t* bytes, int count);

// The acquisition controls. Each returns 0, or -1 when a frame wait ran out
// (no video signal): the registers are written as usual and the frame
// buffer keeps what it held.
int16_t board_live();
int16_t board_capture();
void board_stop();
// Waits for the end of one video frame: 0, or -1 after FRAME_WAIT_LIMIT_US
// without one.
int16_t wait_frame();
// Waits at least n * 10000 / 11932 counts of timer channel 2.
void fine_delay(uint16_t n);
