// The VISION 16 board library.
//
// Ports from port_base: +0 control register 0 (write) / status (read),
// +1 control register 1, +2 and +3 written 0 at set-up, +4 and +5 the
// write-enable mask (low, high). The control registers cannot be read back,
// so every change goes through the shadows in board_config.
//
// Memory window: pixel area at +0 (word x = pixel x of the selected line),
// line-select area at +800h (reading word n selects line n).
#include "board/board_library.h"

#include "core/state_reset.h"
#include "platform/dos.h"
#include "platform/machine.h"

#include <array>
#include <cctype>
#include <cstring>
#include <utility>

BoardConfig board_config;

namespace {

constexpr uint16_t CONTROL0_LIVE_STARTED = 0x40;
constexpr uint16_t CONTROL0_CLEARING = 0x80;
constexpr uint16_t CONTROL1_LOAD_OFF = 0x04;   // low while the parameters are shifted in
constexpr uint16_t CONTROL1_CLOCK = 0x08;
constexpr uint16_t CONTROL1_DATA = 0x10;
constexpr uint16_t CONTROL1_OPTION = 0x40;     // EV680 N / R
constexpr uint16_t CONTROL1_LIVE_OFF = 0x80;   // cleared when live video starts

constexpr uint8_t STATUS_FRAME = 0x01;         // alternates with the video frames
constexpr uint8_t STATUS_READY = 0x03;         // a frame is ready for capture

// Timer chip: channel 2 data, control word, and the speaker port whose bit
// 0 is channel 2's gate.
constexpr uint16_t TIMER_CHANNEL2 = 0x42;
constexpr uint16_t TIMER_CONTROL = 0x43;
constexpr uint16_t SPEAKER_PORT = 0x61;
constexpr uint8_t TIMER_CH2_MODE1_LOHI = 0xB2;   // channel 2, low then high byte, mode 1, binary
constexpr uint8_t TIMER_CH2_LATCH = 0x80;
constexpr uint8_t SPEAKER_GATE = 0x01;

constexpr uint32_t ROM_SCAN_START = 0xC0000;
constexpr int ROM_SCAN_BLOCKS = 256;             // 128 KB in 512-byte blocks
constexpr uint16_t ROM_BLOCK_PARAGRAPHS = 512 / 16;

constexpr uint8_t EMS_INTERRUPT = 0x67;
constexpr uint16_t EMS_NAME_OFFSET = 10;
constexpr uint32_t EMS_FRAME_PARAGRAPHS = 0x1000;   // 64 KB
constexpr uint32_t WINDOW_PARAGRAPHS = BOARD_WINDOW_BYTES / 16;

// Frame row y lies on board line 486 - y.
constexpr int16_t ROW_TO_LINE = 486;

void control_out(int offset, uint16_t value) { port_out8(uint16_t(board_config.port_base + offset), uint8_t(value)); }

uint8_t status_in() { return port_in8(board_config.port_base); }

uint16_t window_offset(uint32_t byte) { return uint16_t(board_config.window.offset + byte); }

void select_line_unchecked(int16_t line)
{
    mem_read16(board_config.window.segment, window_offset(BOARD_LINE_SELECT + 2u * uint16_t(line)));
}

uint16_t read_pixel_word(int16_t x)
{
    return mem_read16(board_config.window.segment, window_offset(BOARD_PIXEL_AREA + 2u * uint16_t(x)));
}

void write_pixel_word(int16_t x, uint16_t value)
{
    mem_write16(board_config.window.segment, window_offset(BOARD_PIXEL_AREA + 2u * uint16_t(x)), value);
}

int16_t line_of_row(int16_t y) { return int16_t(ROW_TO_LINE - y); }

// A decimal option value: digits up to the first non-digit. None at all
// gives 0; a value above 63 leaves the field as it was.
const char* read_parameter(const char* p, int16_t& field)
{
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p++ - '0');
        if (value > 1000) value = 1000;   // already out of range; keeps the sum bounded
    }
    if (value <= 63) field = int16_t(value);
    return p;
}

const char* read_hex(const char* p, uint16_t& field)
{
    uint16_t value = 0;
    for (;; ++p) {
        char c = char(std::toupper(static_cast<unsigned char>(*p)));
        if (c >= '0' && c <= '9') value = uint16_t(value * 16 + (c - '0'));
        else if (c >= 'A' && c <= 'F') value = uint16_t(value * 16 + (c - 'A' + 10));
        else break;
    }
    field = value;
    return p;
}

// Reads the options of an EV680 value, letters taken without regard to
// case (the caller may have upper-cased the text already).
int16_t parse_options(const char* text)
{
    for (const char* p = text; *p;) {
        char letter = char(std::toupper(static_cast<unsigned char>(*p++)));
        switch (letter) {
        case 'A': {
            uint16_t segment = 0;
            p = read_hex(p, segment);
            board_config.window = FarPointer{segment, 0};
            break;
        }
        case 'P': p = read_hex(p, board_config.port_base); break;
        case 'H': p = read_parameter(p, board_config.param_h); break;
        case 'S': p = read_parameter(p, board_config.param_s); break;
        case 'C': p = read_parameter(p, board_config.param_c); break;
        case 'O': p = read_parameter(p, board_config.param_o); break;
        case 'G': p = read_parameter(p, board_config.param_g); break;
        case 'N': board_config.control1 |= CONTROL1_OPTION; break;
        case 'R': board_config.control1 &= uint16_t(~CONTROL1_OPTION); break;
        case ' ':
        case ',':
        case '\n': break;
        default: return -1;
        }
    }
    return 0;
}

uint32_t window_linear()
{
    return (uint32_t(board_config.window.segment) << 4) + board_config.window.offset;
}

// Adapter ROMs in C000h-DFFFh begin with 55h AAh and their length in
// 512-byte blocks. The window may not overlap any of them.
bool rom_conflict()
{
    uint32_t window_start = window_linear();
    uint32_t window_end = window_start + BOARD_WINDOW_BYTES;
    for (int block = 0; block < ROM_SCAN_BLOCKS;) {
        uint16_t segment = uint16_t((ROM_SCAN_START >> 4) + block * ROM_BLOCK_PARAGRAPHS);
        if (mem_read8(segment, 0) != 0x55 || mem_read8(segment, 1) != 0xAA) {
            ++block;
            continue;
        }
        int blocks = mem_read8(segment, 2);
        uint32_t rom_start = uint32_t(segment) << 4;
        uint32_t rom_end = rom_start + uint32_t(blocks) * 512;
        if (window_end > rom_start && window_start < rom_end) return true;
        // A signature with length 0 covers nothing; step over its block
        // rather than looking at it for ever.
        block += blocks > 0 ? blocks : 1;
    }
    return false;
}

// An expanded-memory manager is a driver named "EMMXXXX0" (at offset 10 of
// the segment its interrupt vector points to). Its 64 KB page frame may not
// overlap the window.
bool ems_conflict()
{
    uint16_t driver = mem_read16(0, uint16_t(EMS_INTERRUPT * 4 + 2));
    static const char NAME[] = "EMMXXXX0";
    for (int i = 0; i < 8; ++i)
        if (mem_read8(driver, uint16_t(EMS_NAME_OFFSET + i)) != uint8_t(NAME[i])) return false;
    Regs regs;
    regs.ah = 0x41;
    int86(EMS_INTERRUPT, regs);
    uint32_t frame = regs.bx;
    uint32_t window = board_config.window.segment;
    return window + WINDOW_PARAGRAPHS > frame && frame + EMS_FRAME_PARAGRAPHS > window;
}

// Every bit of pixel 0 must be writable alone: the mask keeps all other bits
// at 1 while 0 is written, so the pixel must read back as exactly that bit.
bool memory_test()
{
    control_out(0, 0x38);
    control_out(1, 0x24);
    select_line_unchecked(0);
    uint16_t saved = read_pixel_word(0);
    for (uint16_t bit = 0x8000; bit != 0; bit >>= 1) {
        control_out(4, 0xFF);
        control_out(5, 0xFF);
        write_pixel_word(0, 0xFFFF);
        uint16_t mask = uint16_t(~bit);
        control_out(4, mask & 0xFF);
        control_out(5, mask >> 8);
        write_pixel_word(0, 0);
        if (read_pixel_word(0) != bit) return false;
    }
    // Open the mask again, or the last bit's mask would keep bit 0 of the
    // saved pixel from coming back.
    control_out(4, 0xFF);
    control_out(5, 0xFF);
    write_pixel_word(0, saved);
    return true;
}

void set_up()
{
    control_out(0, board_config.control0);
    control_out(1, board_config.control1);
    control_out(2, 0);
    control_out(3, 0);
    control_out(4, 0xFF);
    control_out(5, 0xFF);
}

// Six 6-bit values, most significant bit first: the clock goes high with
// the data line low, then low with the data bit on the data line.
void serial_parameter_load()
{
    uint16_t base = uint16_t(board_config.control1 & ~CONTROL1_LOAD_OFF);
    control_out(1, base);
    fine_delay(5);
    const int16_t values[6] = {board_config.param_h, board_config.param_s, board_config.param_c,
                               0, board_config.param_g, board_config.param_o};
    for (int16_t value : values) {
        for (int bit = 5; bit >= 0; --bit) {
            control_out(1, base | CONTROL1_CLOCK);
            fine_delay(5);
            control_out(1, (value >> bit) & 1 ? base | CONTROL1_DATA : base);
            fine_delay(5);
        }
    }
    control_out(1, board_config.control1);
    fine_delay(5);
}

// Reads the status port until (status & mask) == want, or the deadline.
bool wait_status(uint8_t mask, uint8_t want, uint64_t deadline)
{
    while ((status_in() & mask) != want)
        if (clock_microseconds() >= deadline) return false;
    return true;
}

// Waits `frames` frames; stops at the first one that does not come.
int16_t wait_frames(int frames)
{
    for (int i = 0; i < frames; ++i)
        if (wait_frame() != 0) return -1;
    return 0;
}

}  // namespace

void reset_board_config()
{
    board_config = BoardConfig{};
    board_config.port_base = 0x208;
    board_config.control0 = 0x38;
    board_config.control1 = 0x04;
    board_config.param_h = 42;
    board_config.param_s = 42;
    board_config.param_c = 48;
    board_config.param_o = 31;
    board_config.param_g = 57;
    board_config.window = FarPointer{0xDC00, 0};
    board_config.fill_colour = 0x7FFF;
}

static const bool board_config_initialised = (reset_board_config(), true);
PAVO_STATE_RESET(reset_board_config);

int16_t board_parse_options(char* text)
{
    for (char* p = text; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return parse_options(text);
}

void board_identify(int16_t& first_col_out, int16_t& first_row_out, int16_t& last_col_out,
                    int16_t& last_row_out, char* name_out, char* extension_out)
{
    first_col_out = 0;
    first_row_out = 0;
    last_col_out = 511;
    last_row_out = 485;
    std::strcpy(name_out, "VISION 16");
    std::strcpy(extension_out, ".PIX");
}

int16_t board_probe_code()
{
    // The environment's own text is not ours to change: the options are read
    // as upper case as they are met.
    const char* options = dos_getenv("EV680");
    if (options && parse_options(options) != 0) return -1;
    if (rom_conflict()) return -2;
    if (ems_conflict()) return -3;
    if (!memory_test()) return -4;
    set_up();
    serial_parameter_load();
    return 1;
}

int16_t board_probe() { return board_probe_code() == 1 ? 1 : -1; }

void board_release() { control_out(0, 0); }

uint16_t board_read_pixel(int16_t x, int16_t y)
{
    select_line_unchecked(line_of_row(y));
    return read_pixel_word(x);
}

void board_write_pixel(uint16_t value, int16_t x, int16_t y)
{
    select_line_unchecked(line_of_row(y));
    write_pixel_word(x, value);
}

void board_invert_pixel(int16_t x, int16_t y)
{
    int16_t line = line_of_row(y);
    select_line_unchecked(line);
    uint16_t value = read_pixel_word(x);
    select_line_unchecked(line);
    write_pixel_word(x, uint16_t(~value));
}

void board_set_fill_colour(uint16_t value) { board_config.fill_colour = value; }

void board_fill_line(int16_t line, int16_t x0, int16_t x1)
{
    if (uint16_t(line) >= uint16_t(BOARD_LINES)) return;
    select_line_unchecked(line);
    if (x0 > x1) std::swap(x0, x1);
    if (x0 >= BOARD_COLUMNS || x1 < 0) return;
    if (x0 < 0) x0 = 0;
    if (x1 > BOARD_COLUMNS - 1) x1 = BOARD_COLUMNS - 1;
    std::array<uint8_t, BOARD_COLUMNS * 2> words;
    int count = x1 - x0 + 1;
    for (int i = 0; i < count; ++i) {
        words[size_t(2 * i)] = uint8_t(board_config.fill_colour);
        words[size_t(2 * i + 1)] = uint8_t(board_config.fill_colour >> 8);
    }
    mem_write_block(board_config.window.segment, window_offset(BOARD_PIXEL_AREA + 2u * uint16_t(x0)), words.data(),
                    size_t(count) * 2);
}

// In clear mode the board writes each line pair at once, so filling the
// even lines clears the frame.
void board_clear(uint16_t colour)
{
    board_config.fill_colour = colour;
    board_config.control0 |= CONTROL0_CLEARING;
    control_out(0, board_config.control0);
    for (int16_t line = 0; line < BOARD_LINES; line += 2) board_fill_line(line, 1, 510);
    board_config.control0 &= uint16_t(~CONTROL0_CLEARING);
    control_out(0, board_config.control0);
}

void board_select_line(int16_t line)
{
    if (line >= 0 && line < BOARD_LINES) select_line_unchecked(line);
}

void board_store_pixels(int16_t x, const uint8_t* bytes, int count)
{
    if (x < 0 || count <= 0) return;
    int room = BOARD_COLUMNS - x;
    if (room <= 0) return;
    if (count > room) count = room;
    mem_write_block(board_config.window.segment, window_offset(BOARD_PIXEL_AREA + 2u * uint16_t(x)), bytes,
                    size_t(count) * 2);
}

int16_t wait_frame()
{
    uint64_t deadline = clock_microseconds() + FRAME_WAIT_LIMIT_US;
    if (!wait_status(STATUS_FRAME, STATUS_FRAME, deadline)) return -1;
    if (!wait_status(STATUS_FRAME, 0, deadline)) return -1;
    return 0;
}

int16_t board_live()
{
    board_config.control0 |= CONTROL0_LIVE_STARTED;
    board_config.control1 &= uint16_t(~CONTROL1_LIVE_OFF);
    control_out(0, board_config.control0);
    control_out(1, board_config.control1);
    int16_t result = wait_frames(4);
    board_config.control0 = uint16_t((board_config.control0 & ~BOARD_MODE_BITS) | BOARD_MODE_LIVE);
    control_out(0, board_config.control0);
    return result;
}

// Capture mode keeps the next whole frame. Once a wait has run out there is
// no signal, and the rest of the waits are skipped.
int16_t board_capture()
{
    uint16_t capture = uint16_t(board_config.control0 | BOARD_MODE_CAPTURE);
    bool signal = wait_status(STATUS_READY, STATUS_READY, clock_microseconds() + FRAME_WAIT_LIMIT_US);
    if (signal) signal = wait_frame() == 0;
    control_out(0, capture);
    if (signal) signal = wait_frames(2) == 0;
    control_out(0, board_config.control0);
    return signal ? 0 : -1;
}

void board_stop()
{
    board_config.control0 &= uint16_t(~BOARD_MODE_BITS);
    control_out(0, board_config.control0);
}

// Channel 2 in mode 1 counts only after a rising edge of its gate, which
// nothing else may have given (or the gate may already be high, which is no
// edge): the gate is pulsed after the count is loaded and put back as it was
// afterwards. The clock bounds the wait too, for a timer that does not count.
void fine_delay(uint16_t n)
{
    uint32_t counts = uint32_t(n) * 10000u / 11932u;
    // A count takes 0.84 us; twice that and a millisecond more is plenty.
    uint64_t deadline = clock_microseconds() + 1000 + uint64_t(counts) * 2;
    uint8_t speaker = port_in8(SPEAKER_PORT);
    port_out8(TIMER_CONTROL, TIMER_CH2_MODE1_LOHI);
    port_out8(TIMER_CHANNEL2, 0xFF);
    port_out8(TIMER_CHANNEL2, 0xFF);
    port_out8(SPEAKER_PORT, uint8_t(speaker & ~SPEAKER_GATE));
    port_out8(SPEAKER_PORT, uint8_t(speaker | SPEAKER_GATE));
    auto read_count = [] {
        port_out8(TIMER_CONTROL, TIMER_CH2_LATCH);
        uint8_t low = port_in8(TIMER_CHANNEL2);
        uint8_t high = port_in8(TIMER_CHANNEL2);
        return uint16_t(low | (high << 8));
    };
    uint16_t start = read_count();
    for (;;) {
        uint16_t now = read_count();
        uint32_t moved = now > start ? uint32_t(now - start) : uint32_t(start - now);
        if (moved >= counts || clock_microseconds() >= deadline) break;
    }
    port_out8(SPEAKER_PORT, speaker);
}
