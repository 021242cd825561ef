// The pixel routines of each adapter and the geometry of the mode on the screen.
#include "display/pixels.h"

#include "core/state_reset.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga_banks.h"

#include <algorithm>
#include <array>

int16_t screen_row_width;
int16_t screen_max_x;
int16_t screen_max_y;

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xA000;

// VGA ports.
constexpr uint16_t SEQUENCER_INDEX = 0x3C4, SEQUENCER_DATA = 0x3C5;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2, MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE, GRAPHICS_DATA = 0x3CF;
constexpr uint16_t TSENG_SEGMENT = 0x3CD;

void reset_geometry()
{
    screen_row_width = 0;
    screen_max_x = 0;
    screen_max_y = 0;
}
PAVO_STATE_RESET(reset_geometry);

// The Super VGA linear offset, formed as the 16-bit code forms it: the row
// part (row width / 8 * y) is kept to 16 bits before it is scaled by 8.
inline uint32_t svga_offset(int16_t x, int16_t y)
{
    uint16_t row_part = uint16_t((screen_row_width / 8) * y);
    return uint32_t(row_part) * 8 + uint32_t(int32_t(x));
}

inline uint16_t herc_offset(int16_t x, int16_t y)
{
    return uint16_t(0x2000 * (y & 3) + 90 * (y >> 2) + (x >> 3));
}

inline uint16_t ega_offset(int16_t x, int16_t y) { return uint16_t(80 * y + (x >> 3)); }
inline uint8_t ega_mask(int16_t x) { return uint8_t(0x80 >> (x & 7)); }

inline uint8_t paradise_bank_value(uint32_t bank)
{
    // PR0A counts 4 KB units: 64 KB banks are multiples of 10h, and 40h is the largest used.
    return bank >= 4 ? 0x40 : uint8_t(bank << 4);
}

}  // namespace

// The BIOS modes take the low four bits of the colour.
void dot_put_pixel(int16_t x, int16_t y, int16_t colour) { write_dot(x, y, int16_t(colour & 0x0F)); }
void vga256_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, uint16_t(320 * y + x), uint8_t(colour)); }
int16_t vga256_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, uint16_t(320 * y + x)); }
void put_nothing(int16_t, int16_t, int16_t) {}
int16_t get_nothing(int16_t, int16_t) { return 0; }

void write_dot(int16_t x, int16_t y, int16_t colour) { bios_write_dot(uint16_t(x), uint16_t(y), uint8_t(colour)); }
int16_t read_dot(int16_t x, int16_t y) { return bios_read_dot(uint16_t(x), uint16_t(y)); }
void read_dot_row(int16_t y, int count, uint8_t* out) { bios_read_dot_row(0, uint16_t(y), count, out); }

void ega_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    const uint16_t offset = ega_offset(x, y);
    const uint8_t mask = ega_mask(x);
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x02);          // write mode 2
    port_out(GRAPHICS_INDEX, 0x08);
    port_out(GRAPHICS_DATA, mask);
    (void)mem_read8(VIDEO_SEGMENT, offset); // loads the latches with the byte's four planes
    mem_write8(VIDEO_SEGMENT, offset, uint8_t(colour));
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x00);
    port_out(GRAPHICS_INDEX, 0x08);
    port_out(GRAPHICS_DATA, 0xFF);
}

void herc_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint16_t offset = herc_offset(x, y);
    int bit = 7 - (x & 7);
    uint8_t b = mem_read8(HERCULES_SEGMENT, offset);
    mem_write8(HERCULES_SEGMENT, offset, uint8_t((b & ~(1 << bit)) | (colour << bit)));
}

int16_t herc_get_pixel(int16_t x, int16_t y)
{
    int bit = 7 - (x & 7);
    return int16_t((mem_read8(HERCULES_SEGMENT, herc_offset(x, y)) >> bit) & 1);
}

namespace {

// The Video7 bank sequence: bank bit 0 in sequencer F9h, bit 1 in the misc
// output's page bit, bit 2 in the read and write bits of F6h.
[[gnu::noinline]] void write_video7_bank(uint16_t bank)
{
    port_out(SEQUENCER_INDEX, 0xF9);
    port_out(SEQUENCER_DATA, uint8_t(bank & 1));
    uint8_t misc = port_in(MISC_OUTPUT_READ);
    misc = uint8_t((misc & ~0x20) | ((bank & 2) << 4));
    port_out(MISC_OUTPUT_WRITE, misc);
    port_out(SEQUENCER_INDEX, 0xF6);
    uint8_t high = port_in(SEQUENCER_DATA);
    high = uint8_t((high & 0xF0) | ((bank & 4) ? 0x05 : 0x00));
    port_out(SEQUENCER_DATA, high);
}

// The body of video7_select_bank, inline in the two pixel routines that run
// it for every pixel. Where the chip holds the bank already, the accesses
// would change nothing and are left out.
[[gnu::always_inline]] inline void select_video7_bank(uint16_t bank)
{
    if (!bank_selection_left_out(BankSequence::VIDEO7, bank)) [[unlikely]]
        write_video7_bank(bank);
}

// Tseng: the segment register selects the 64 KB segment for reads and writes.
[[gnu::always_inline]] inline void select_tseng_segment(uint32_t offset)
{
    const uint8_t segment = uint8_t((offset >> 16) | 0x40);
    if (!bank_selection_left_out(BankSequence::TSENG, segment)) [[unlikely]]
        port_out(TSENG_SEGMENT, segment);
}

// Paradise: PR0A places the window.
[[gnu::noinline]] void write_paradise_bank(uint8_t value)
{
    port_out(GRAPHICS_INDEX, 0x09);
    port_out(GRAPHICS_DATA, value);
}

[[gnu::always_inline]] inline void select_paradise_bank(uint32_t offset)
{
    const uint8_t value = paradise_bank_value(offset >> 16);
    if (!bank_selection_left_out(BankSequence::PARADISE, value)) [[unlikely]]
        write_paradise_bank(value);
}

}  // namespace

void video7_select_bank(uint16_t bank) { select_video7_bank(bank); }

namespace {

[[gnu::always_inline]] inline void select_video7_bank_of(uint32_t offset) { select_video7_bank(uint16_t(offset >> 16)); }

// A Super VGA pixel's byte in the A000h window, with the chip's bank
// selected for it as the chip's pixel routines select it.
template <void (*select_bank)(uint32_t)>
[[gnu::always_inline]] inline uint16_t svga_window_offset(int16_t x, int16_t y)
{
    const uint32_t offset = svga_offset(x, y);
    select_bank(offset);
    return uint16_t(offset);
}

}  // namespace

void video7_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, svga_window_offset<select_video7_bank_of>(x, y), uint8_t(colour)); }
int16_t video7_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, svga_window_offset<select_video7_bank_of>(x, y)); }
void tseng_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, svga_window_offset<select_tseng_segment>(x, y), uint8_t(colour)); }
int16_t tseng_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, svga_window_offset<select_tseng_segment>(x, y)); }
void paradise_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, svga_window_offset<select_paradise_bank>(x, y), uint8_t(colour)); }
int16_t paradise_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, svga_window_offset<select_paradise_bank>(x, y)); }

namespace {

// The Super VGA routines' bank selection, by routine, for the row steps.
void select_bank_for(GetPixelRoutine get, uint32_t offset)
{
    if (get == video7_get_pixel) select_video7_bank_of(offset);
    else if (get == tseng_get_pixel) select_tseng_segment(offset);
    else select_paradise_bank(offset);
}

unsigned bank_accesses_of(GetPixelRoutine get)
{
    return bank_sequence_accesses(get == video7_get_pixel ? BankSequence::VIDEO7
                                  : get == tseng_get_pixel ? BankSequence::TSENG
                                                           : BankSequence::PARADISE);
}

bool is_super_vga(GetPixelRoutine get)
{
    return get == video7_get_pixel || get == tseng_get_pixel || get == paradise_get_pixel;
}

// The Super VGA bytes of pixels x .. x + count - 1 of row y, a 64 KB bank
// at a time: each bank is selected as the pixel routines select it, so the
// chip ends as the last pixel's routine leaves it, and the clock counts the
// selections of the other pixels, as pixel by pixel.
template <typename Step>
void svga_row_pieces(GetPixelRoutine get, int16_t x, int16_t y, int count, Step step)
{
    uint32_t offset = svga_offset(x, y);
    for (int done = 0; done < count;) {
        const int n = int(std::min<uint32_t>(uint32_t(count - done), 0x10000 - (offset & 0xFFFF)));
        select_bank_for(get, offset);
        count_left_out_accesses(uint64_t(n - 1) * bank_accesses_of(get));
        step(uint16_t(offset), done, n);
        done += n;
        offset += uint32_t(n);
    }
}

}  // namespace

namespace {

// Mode 13h: 320 bytes a row from A000:0000, the offset wrapping at 64 KB as
// the pixel routines' does.
template <typename Step>
void vga256_row_pieces(int16_t x, int16_t y, int count, Step step)
{
    uint16_t offset = uint16_t(320 * y + x);
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, 0x10000 - int(offset));
        step(offset, done, n);
        done += n;
        offset = uint16_t(offset + n);
    }
}

}  // namespace

namespace {

// ega_put_pixel along a run. Between two pixels the routine's sequence puts
// write mode 0 and bit mask FFh back and then write mode 2 again; nothing
// reads or writes display memory in between, and those registers do nothing
// when written (while the VGA serves its own ports), so write mode 2 is set
// once for the run and put back once at its end. The pixels of one byte that
// share a colour go in one write with their bits together in the bit mask:
// every bit of the byte is then written once, from latches that hold what
// the pixels before it left, as pixel by pixel. The groups of a byte go in
// the order of their last pixels, so that a byte written whole (chain-4)
// ends with its last pixel's colour; the run's last pixel goes alone, last,
// so that the latches end holding its byte as it was just before it. The
// clock counts the accesses of every pixel's sequence.
void ega_put_run(int16_t x, int16_t y, int count, const int16_t* colours)
{
    if (!vga_serves_its_ports() || count < 1) {
        for (int i = 0; i < count; ++i) ega_put_pixel(int16_t(x + i), y, colours[i]);
        return;
    }
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x02);          // write mode 2
    port_out(GRAPHICS_INDEX, 0x08);
    uint64_t made = 3;
    const auto write = [&](uint16_t offset, uint8_t mask, uint8_t colour) {
        port_out(GRAPHICS_DATA, mask);
        (void)mem_read8(VIDEO_SEGMENT, offset); // loads the latches with the byte's four planes
        mem_write8(VIDEO_SEGMENT, offset, colour);
        ++made;
    };
    const int last = count - 1;
    std::array<uint8_t, 256> group_mask{};   // by colour: the bits of the byte's pixels of it
    for (int i = 0; i < last;) {
        // Pixels i .. i + n - 1 share a byte: consecutive columns leave it
        // where the column reaches a multiple of 8 (the 16-bit wrap does too).
        const int16_t at = int16_t(x + i);
        const uint16_t offset = ega_offset(at, y);
        const int n = std::min(last - i, 8 - (at & 7));
        // From the byte's last pixel back: a colour first met there is met at
        // its last pixel, so `order` lists the groups last one first. A
        // colour is new to the byte while its group has no bit yet (the
        // groups are emptied after each byte), which needs no branch.
        uint8_t order[8];
        int groups = 0;
        for (int k = n - 1; k >= 0; --k) {
            const uint8_t colour = uint8_t(colours[i + k]);
            const uint8_t before = group_mask[colour];
            group_mask[colour] = uint8_t(before | ega_mask(int16_t(at + k)));
            order[groups] = colour;
            groups += before == 0;
        }
        while (groups > 0) {
            const uint8_t colour = order[--groups];
            write(offset, group_mask[colour], colour);
            group_mask[colour] = 0;
        }
        i += n;
    }
    write(ega_offset(int16_t(x + last), y), ega_mask(int16_t(x + last)), uint8_t(colours[last]));
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x00);
    port_out(GRAPHICS_INDEX, 0x08);
    port_out(GRAPHICS_DATA, 0xFF);
    made += 4;
    constexpr uint64_t PIXEL_ACCESSES = 8;   // ega_put_pixel's port accesses
    count_left_out_accesses(PIXEL_ACCESSES * uint64_t(count) - made);
}

// herc_put_pixel along a run: the pixels of one byte are set in it in turn
// and the byte is written once. The card's memory reads back what was
// written (and where no card answers, reads FFh and keeps nothing), so the
// byte ends as pixel after pixel leaves it.
void herc_put_run(int16_t x, int16_t y, int count, const int16_t* colours)
{
    for (int i = 0; i < count;) {
        const int16_t at = int16_t(x + i);
        const uint16_t offset = herc_offset(at, y);
        const int n = std::min(count - i, 8 - (at & 7));
        uint8_t b = mem_read8(HERCULES_SEGMENT, offset);
        for (int k = 0, bit = 7 - (at & 7); k < n; ++k, --bit) b = uint8_t((b & ~(1 << bit)) | (colours[i + k] << bit));
        mem_write8(HERCULES_SEGMENT, offset, b);
        i += n;
    }
}

}  // namespace

bool pixel_runs_in_one_step(PutPixelRoutine put)
{
    return put == vga256_put_pixel || put == video7_put_pixel || put == tseng_put_pixel || put == paradise_put_pixel ||
           put == ega_put_pixel || put == dot_put_pixel || put == herc_put_pixel;
}

void get_row_with(GetPixelRoutine get, int16_t x, int16_t y, int count, uint8_t* out)
{
    if (get == herc_get_pixel) {
        // Eight dots a byte: each byte is read once.
        for (int i = 0; i < count;) {
            const int16_t at = int16_t(x + i);
            const uint8_t b = mem_read8(HERCULES_SEGMENT, herc_offset(at, y));
            const int n = std::min(count - i, 8 - (at & 7));
            for (int k = 0, bit = 7 - (at & 7); k < n; ++k, --bit) out[i + k] = uint8_t((b >> bit) & 1);
            i += n;
        }
        return;
    }
    if (get == vga256_get_pixel) {
        vga256_row_pieces(x, y, count, [&](uint16_t offset, int done, int n) {
            mem_read_block(VIDEO_SEGMENT, offset, out + done, size_t(n));
        });
        return;
    }
    if (get == read_dot) {
        bios_read_dot_row(uint16_t(x), uint16_t(y), count, out);
        return;
    }
    if (!is_super_vga(get)) {
        for (int i = 0; i < count; ++i) out[i] = uint8_t(get(int16_t(x + i), y));
        return;
    }
    svga_row_pieces(get, x, y, count, [&](uint16_t offset, int done, int n) {
        mem_read_block(VIDEO_SEGMENT, offset, out + done, size_t(n));
    });
}

void put_run_with(PutPixelRoutine put, GetPixelRoutine get, int16_t x, int16_t y, int count, const int16_t* colours)
{
    if (!pixel_runs_in_one_step(put)) {
        for (int i = 0; i < count; ++i) put(int16_t(x + i), y, colours[i]);
        return;
    }
    if (put == ega_put_pixel) {
        ega_put_run(x, y, count, colours);
        return;
    }
    if (put == herc_put_pixel) {
        herc_put_run(x, y, count, colours);
        return;
    }
    // The low bytes, up to a row at a time (the BIOS dots: the low four bits).
    uint8_t bytes[1024];
    const uint8_t keep = put == dot_put_pixel ? 0x0F : 0xFF;
    for (int done = 0; done < count;) {
        const int n = std::min<int>(count - done, int(sizeof bytes));
        for (int i = 0; i < n; ++i) bytes[i] = uint8_t(colours[done + i] & keep);
        if (put == dot_put_pixel) {
            bios_write_dot_row(uint16_t(x + done), uint16_t(y), n, bytes);
            done += n;
            continue;
        }
        const auto write = [&](uint16_t offset, int at, int length) {
            mem_write_block(VIDEO_SEGMENT, offset, bytes + at, size_t(length));
        };
        if (put == vga256_put_pixel) vga256_row_pieces(int16_t(x + done), y, n, write);
        else svga_row_pieces(get, int16_t(x + done), y, n, write);
        done += n;
    }
}
