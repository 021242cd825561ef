// The display modes and pixel drivers: entering each mode on both machines,
// put/get round trips, the bytes display memory holds, the Super VGA banks of
// each chip, and coordinates far outside the screen.
#include "machine_fixture.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"
#include "platform/video.h"

#include <string>
#include <vector>

namespace {

struct ModeCase {
    int16_t mode, chip;
    uint8_t bios_mode;
    int16_t max_x, max_y;
};

// Every display mode, the Super VGA ones on each chip.
const std::vector<ModeCase>& all_modes()
{
    static const std::vector<ModeCase> cases = {
        {0, 0, 0x04, 319, 199},  {1, 0, 0x06, 639, 199},  {2, 0, 0x0D, 319, 199},  {3, 0, 0x0E, 639, 199},
        {4, 0, 0x10, 639, 349},  {5, 0, 0x13, 319, 199},  {6, 0, 0x12, 639, 479},  {7, 0, 0x66, 639, 399},
        {8, 0, 0x67, 639, 479},  {9, 0, 0x69, 799, 599},  {7, 1, 0x2E, 639, 399},  {8, 1, 0x2E, 639, 479},
        {9, 1, 0x30, 799, 599},  {7, 2, 0x5E, 639, 399},  {8, 2, 0x5F, 639, 479},  {9, 2, 0x5F, 799, 599},
        {10, 0, 0x07, 719, 347},
    };
    return cases;
}

int16_t enter(int16_t mode, int16_t chip = 0)
{
    settings.display_mode = DisplayMode(mode);
    settings.expanded_vga = Chip(chip);
    return set_display_mode();
}

std::string name(const ModeCase& c) { return "mode " + std::to_string(c.mode) + " chip " + std::to_string(c.chip); }

int16_t colours(int16_t mode) { return mode_row(DisplayMode(mode)).colours; }

struct DisplayModes : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        run_state.mouse_present = 0;
    }
};

// What the int 33h driver was asked, for the mouse steps of the mode set.
std::vector<uint16_t> mouse_calls;
void recording_mouse(Regs& r) { mouse_calls.push_back(r.ax); }

}  // namespace

TEST_F(DisplayModes, EveryModeIsEnteredWithItsGeometry)
{
    for (const ModeCase& c : all_modes()) {
        SCOPED_TRACE(name(c));
        screen_row_width = 1234;
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        EXPECT_EQ(bios_get_video_mode(), c.bios_mode);
        EXPECT_EQ(screen_max_x, c.max_x);
        EXPECT_EQ(screen_max_y, c.max_y);
        // Modes 5 and 6 leave the row width as it was; the Super VGA routines alone use it.
        EXPECT_EQ(screen_row_width, c.mode == 5 || c.mode == 6 ? 1234 : c.max_x + 1);
        EXPECT_EQ(video_visible_display(), c.mode == 10 ? VisibleDisplay::hercules : VisibleDisplay::vga);
    }
}

TEST_F(DisplayModes, TheMonochromeMachineEntersHerculesAndNoColourMode)
{
    MachineConfig mono;
    mono.adapter = Adapter::mono;
    fresh_machine(mono);
    run_state.mouse_present = 0;
    ASSERT_EQ(enter(10), 1);
    EXPECT_EQ(bios_get_video_mode(), 0x07);
    EXPECT_TRUE(hercules_graphics_on());
    put_pixel(719, 347, 1);
    EXPECT_EQ(get_pixel(719, 347), 1);
    for (int16_t mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        enter(mode);
        EXPECT_EQ(bios_get_video_mode(), 0x07);   // the BIOS has no colour mode to enter
        EXPECT_EQ(mem_read8(0xA000, 0), 0xFF);
    }
}

TEST_F(DisplayModes, PutThenGetReturnsTheValueAtTheCornersOfEveryMode)
{
    for (const ModeCase& c : all_modes()) {
        SCOPED_TRACE(name(c));
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        const int16_t top = int16_t(colours(c.mode) - 1);
        const int16_t corners[4][2] = {{0, 0}, {c.max_x, 0}, {0, c.max_y}, {c.max_x, c.max_y}};
        int k = 0;
        for (auto [x, y] : corners) {
            int16_t value = int16_t((top - k++) & top);
            if (value == 0) value = top;
            put_pixel(x, y, value);
            EXPECT_EQ(get_pixel(x, y), value) << x << "," << y;
        }
        // Neighbours stay 0: a pixel writes only itself.
        EXPECT_EQ(get_pixel(1, 0), 0);
        EXPECT_EQ(get_pixel(int16_t(c.max_x - 1), c.max_y), 0);
    }
}

TEST_F(DisplayModes, SuperVgaPixelsRoundTripAcrossEveryBankBoundary)
{
    for (const ModeCase& c : all_modes()) {
        if (c.mode < 7 || c.mode > 9) continue;
        SCOPED_TRACE(name(c));
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        const uint32_t width = uint32_t(c.max_x) + 1, pixels = width * (uint32_t(c.max_y) + 1);
        // Paradise's bank value stops at 40h, so its banks from 4 on share one window.
        const uint32_t last_bank = (pixels - 1) >> 16;
        const uint32_t distinct = c.chip == 2 ? std::min<uint32_t>(last_bank, 4) : last_bank;
        std::vector<std::pair<int16_t, int16_t>> written;
        for (uint32_t bank = 1; bank <= distinct; ++bank)
            for (uint32_t linear : {bank * 65536 - 1, bank * 65536}) {
                auto x = int16_t(linear % width), y = int16_t(linear / width);
                put_pixel(x, y, int16_t(linear & 0xFF));
                written.push_back({x, y});
            }
        for (auto [x, y] : written) {
            uint32_t linear = uint32_t(y) * width + uint32_t(x);
            EXPECT_EQ(get_pixel(x, y), int16_t(linear & 0xFF)) << x << "," << y;
            EXPECT_EQ(vga_memory()[linear], uint8_t(linear & 0xFF)) << "linear " << linear;
        }
    }
}

// The bytes the hardware holds after one put_pixel into a cleared screen.
struct LayoutCase {
    int16_t mode, chip, x, y, colour;
    char where;              // 'B' B800h window, 'H' Hercules memory, 'P' VGA planes, 'L' linear VGA memory
    uint32_t offset;
    uint8_t bits[4];         // the byte (or the four plane bytes)
};

TEST_F(DisplayModes, DisplayMemoryHoldsTheHardwareBytes)
{
    const LayoutCase cases[] = {
        // CGA 320x200x4: two bits a pixel, bit 7-6 leftmost, odd rows in the bank at 2000h
        {0, 0, 0, 0, 3, 'B', 0x0000, {0xC0}},
        {0, 0, 1, 1, 2, 'B', 0x2000, {0x20}},
        {0, 0, 319, 199, 1, 'B', 0x3F3F, {0x01}},
        // CGA 640x200x2
        {1, 0, 0, 0, 1, 'B', 0x0000, {0x80}},
        {1, 0, 639, 199, 1, 'B', 0x3F3F, {0x01}},
        {1, 0, 9, 2, 1, 'B', 0x0051, {0x40}},
        // EGA planes: 40 or 80 bytes a row, one bit a pixel in each plane
        {2, 0, 0, 0, 5, 'P', 0x0000, {0x80, 0x00, 0x80, 0x00}},
        {2, 0, 319, 199, 15, 'P', 7999, {0x01, 0x01, 0x01, 0x01}},
        {3, 0, 639, 199, 10, 'P', 15999, {0x00, 0x01, 0x00, 0x01}},
        {4, 0, 639, 349, 9, 'P', 27999, {0x01, 0x00, 0x00, 0x01}},
        {4, 0, 3, 1, 6, 'P', 80, {0x00, 0x10, 0x10, 0x00}},
        {6, 0, 639, 479, 12, 'P', 38399, {0x00, 0x00, 0x01, 0x01}},
        // mode 13h: a byte a pixel at 320 * y + x
        {5, 0, 319, 199, 0xAB, 'L', 63999, {0xAB}},
        // Super VGA: the byte at row width * y + x of the chip's memory
        {7, 0, 256, 102, 0x11, 'L', 65536, {0x11}},
        {8, 1, 639, 479, 0x22, 'L', 307199, {0x22}},
        {9, 0, 799, 599, 0x33, 'L', 479999, {0x33}},
        {8, 2, 0, 410, 0x44, 'L', 262400, {0x44}},
        // Paradise at 4 x 65536 and beyond: bank value 40h, window at 256 KB
        {9, 2, 0, 400, 0x55, 'L', 4 * 65536 + 57856, {0x55}},
        {9, 2, 0, 500, 0x66, 'L', 4 * 65536 + 6784, {0x66}},
        // Hercules: 2000h * (y mod 4) + 90 * (y div 4) + x div 8, bit 7 leftmost
        {10, 0, 719, 347, 1, 'H', 0x7E95, {0x01}},
        {10, 0, 0, 0, 1, 'H', 0x0000, {0x80}},
        {10, 0, 8, 1, 1, 'H', 0x2001, {0x80}},
        {10, 0, 0, 4, 1, 'H', 90, {0x80}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " chip " + std::to_string(c.chip) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        const std::vector<uint8_t> vga_before(vga_memory().begin(), vga_memory().end());
        const std::vector<uint8_t> herc_before(hercules_memory().begin(), hercules_memory().end());
        put_pixel(c.x, c.y, c.colour);
        uint32_t changed_vga = 0, changed_herc = 0;
        for (size_t i = 0; i < vga_before.size(); ++i) changed_vga += vga_before[i] != vga_memory()[i];
        for (size_t i = 0; i < herc_before.size(); ++i) changed_herc += herc_before[i] != hercules_memory()[i];
        switch (c.where) {
        case 'B':
            EXPECT_EQ(vga_b800_window()[c.offset], c.bits[0]);
            EXPECT_EQ(mem_read8(0xB800, uint16_t(c.offset)), c.bits[0]);
            EXPECT_EQ(changed_vga, 1u);
            break;
        case 'P':
            for (int p = 0; p < 4; ++p) { EXPECT_EQ(vga_plane_byte(p, c.offset), c.bits[p]) << "plane " << p; }
            break;
        case 'L':
            EXPECT_EQ(vga_memory()[c.offset], c.bits[0]);
            EXPECT_EQ(changed_vga, 1u);
            break;
        case 'H':
            EXPECT_EQ(hercules_memory()[c.offset], c.bits[0]);
            EXPECT_EQ(mem_read8(0xB000, uint16_t(c.offset)), c.bits[0]);
            EXPECT_EQ(changed_herc, 1u);
            break;
        }
        if (c.where != 'H') {
            EXPECT_EQ(changed_herc, 0u);
        }
    }
}

TEST_F(DisplayModes, EachChipIsBankedByItsOwnRegisters)
{
    // Bank 5 (binary 101) of 800x600: linear 5 * 65536 + 7 = row 409, column 487.
    ASSERT_EQ(enter(9, 0), 1);
    put_pixel(487, 409, 0x5A);
    EXPECT_EQ(vga_sequencer_register(0xF9) & 1, 1);
    EXPECT_EQ(vga_misc_output() & 0x20, 0x00);
    EXPECT_EQ(vga_sequencer_register(0xF6) & 0x0F, 0x05);
    EXPECT_EQ(vga_write_window_base(), 5u * 65536);

    ASSERT_EQ(enter(9, 1), 1);
    put_pixel(487, 409, 0x5A);
    EXPECT_EQ(tseng_segment_register(), 0x45);

    // A Tseng read selects bank OR 40h, as a write does.
    port_out(0x3CD, 0x00);
    EXPECT_EQ(get_pixel(487, 409), 0x5A);
    EXPECT_EQ(tseng_segment_register(), 0x45);

    ASSERT_EQ(enter(8, 2), 1);
    put_pixel(0, 205, 0x5A);       // linear 131200: bank 2
    EXPECT_EQ(vga_graphics_register(0x09), 0x20);
    EXPECT_EQ(vga_write_window_base(), 2u * 65536);
    ASSERT_EQ(enter(9, 2), 1);
    put_pixel(799, 599, 0x5A);     // bank 7: still 40h
    EXPECT_EQ(vga_graphics_register(0x09), 0x40);
}

TEST_F(DisplayModes, EveryPixelFollowsTheModeAndChipOfTheMoment)
{
    // The settings are read at each pixel, also when they change without a mode set.
    ASSERT_EQ(enter(9, 0), 1);
    put_pixel(487, 409, 0x5A);                 // bank 5 through the Video7 registers
    EXPECT_EQ(vga_sequencer_register(0xF6) & 0x0F, 0x05);
    settings.expanded_vga = Chip(1);
    put_pixel(0, 0, 0x11);                     // now the Tseng segment register (the
    EXPECT_EQ(tseng_segment_register(), 0x40); // window stays where the Video7 mode has it)
    EXPECT_EQ(get_pixel(0, 0), 0x11);
    settings.display_mode = DisplayMode(11);                // no such mode: nothing drawn, 0 read
    put_pixel(1, 0, 0x22);
    EXPECT_EQ(get_pixel(0, 0), 0);
    settings.expanded_vga = Chip(3);                 // no such chip either
    settings.display_mode = DisplayMode(9);
    put_pixel(1, 0, 0x22);
    EXPECT_EQ(get_pixel(0, 0), 0);
    settings.expanded_vga = Chip(0);                 // Video7 again: it selects bank 5 to read
    EXPECT_EQ(get_pixel(487, 409), 0x5A);
    EXPECT_EQ(vga_read_window_base(), 5u * 65536);
}

TEST_F(DisplayModes, VideoSevenBankBitOneIsTheMiscOutputPageBit)
{
    ASSERT_EQ(enter(8, 0), 1);
    port_out(0x3C4, 0xF6);
    port_out(0x3C5, 0xA0);         // high four bits belong to someone else
    for (uint16_t bank = 0; bank < 8; ++bank) {
        SCOPED_TRACE(bank);
        video7_select_bank(bank);
        EXPECT_EQ(vga_sequencer_register(0xF9), bank & 1);
        EXPECT_EQ((vga_misc_output() >> 5) & 1, (bank >> 1) & 1);
        EXPECT_EQ(vga_sequencer_register(0xF6), (bank & 4) ? 0xA5 : 0xA0);
        EXPECT_EQ(vga_read_window_base(), uint32_t(bank) * 65536);
    }
}

TEST_F(DisplayModes, SixteenColourModesWriteModeTwoAndRestoreTheRegisters)
{
    ASSERT_EQ(enter(3), 1);
    put_pixel(10, 5, 0x0F);
    put_pixel(11, 5, 0x06);        // same byte: the latches keep pixel 10
    EXPECT_EQ(get_pixel(10, 5), 0x0F);
    EXPECT_EQ(get_pixel(11, 5), 0x06);
    EXPECT_EQ(vga_graphics_register(0x05) & 0x03, 0x00);
    EXPECT_EQ(vga_graphics_register(0x08), 0xFF);
}

TEST_F(DisplayModes, BiosDotModesPassOnlyTheLowFourBits)
{
    struct Case {
        int16_t mode, expect;
    };
    for (Case c : {Case{0, 3}, Case{1, 1}, Case{2, 3}, Case{6, 3}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(enter(c.mode), 1);
        put_pixel(4, 4, 0x13);
        EXPECT_EQ(get_pixel(4, 4), c.expect);
        put_pixel(5, 4, 0x80 | 0x01);    // bit 7 would be the BIOS's XOR flag: it never reaches it
        put_pixel(5, 4, 0x80 | 0x01);
        EXPECT_EQ(get_pixel(5, 4), 1);
    }
}

TEST_F(DisplayModes, HerculesModeSetProgramsTheCardAndClearsItsMemory)
{
    mem_fill(0xB000, 0, 0x5A, 32768);
    ASSERT_EQ(enter(10), 1);
    for (uint32_t i = 0; i < 32768; ++i) ASSERT_EQ(hercules_memory()[i], 0) << i;
    EXPECT_EQ(hercules_config_switch(), 0x01);
    EXPECT_EQ(hercules_mode_control(), 0x0A);
    const uint8_t crtc[10] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x00, 0x03};
    for (int r = 0; r < 10; ++r) {
        if (r == 8) continue;    // herc_init leaves R8 alone
        EXPECT_EQ(hercules_crtc_register(r), crtc[r]) << "R" << r;
    }
    EXPECT_EQ(bios_get_video_mode(), 0x07);
    EXPECT_EQ(mem_read16(0x0040, 0x004A), 0x0050);
    EXPECT_EQ(mem_read16(0x0040, 0x004C), 0x8000);
    EXPECT_EQ(mem_read16(0x0040, 0x0063), 0x03B4);
    EXPECT_EQ(mem_read8(0x0040, 0x0065), 0x0A);
    EXPECT_EQ(mem_read8(0x0040, 0x0066), 0x00);
}

TEST_F(DisplayModes, TsengGetsItsSixForEightyModeForSixForHundred)
{
    ASSERT_EQ(enter(7, 1), 1);
    EXPECT_EQ(bios_get_video_mode(), 0x2E);
    EXPECT_EQ(screen_max_x, 639);
    EXPECT_EQ(screen_max_y, 399);
}

TEST_F(DisplayModes, BadModeOrChipSaysErrorInVgaInit)
{
    struct Case {
        int16_t mode, chip;
        uint8_t bios_mode_after;
    };
    for (Case c : {Case{11, 0, 0x03}, Case{-1, 0, 0x03}, Case{8, 3, 0x13}, Case{9, -1, 0x13}}) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.chip));
        fresh_machine();
        run_state.mouse_present = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(enter(c.mode, c.chip), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in VGA Init");
        EXPECT_EQ(bios_get_video_mode(), c.bios_mode_after);
    }
}

TEST_F(DisplayModes, MouseIsHiddenAroundTheModeSetAndResetAfterIt)
{
    set_interrupt_service(0x33, recording_mouse);
    mouse_calls.clear();
    run_state.mouse_present = TRUE_FLAG;
    ASSERT_EQ(enter(5), 1);
    EXPECT_EQ(mouse_calls, (std::vector<uint16_t>{2, 0, 2}));
    EXPECT_EQ(mem_read8(0x0040, 0x0061) & 0x20, 0x20);    // text cursor hidden

    mouse_calls.clear();
    run_state.mouse_present = 0;
    ASSERT_EQ(enter(5), 1);
    EXPECT_TRUE(mouse_calls.empty());
}

TEST_F(DisplayModes, PcxDisplayTypeFollowsModeAndChip)
{
    const int expected[11][3] = {{0, 0, 0},   {1, 1, 1},   {2, 2, 2},  {3, 3, 3},  {5, 5, 5}, {8, 8, 8},
                                 {7, 7, 7},   {19, -1, 16}, {20, 12, 17}, {21, 13, -1}, {9, 9, 9}};
    for (int16_t mode = 0; mode < 11; ++mode)
        for (int16_t chip = 0; chip < 3; ++chip)
            EXPECT_EQ(pcx_type_for_mode(DisplayMode(mode), Chip(chip)), expected[mode][chip]) << mode << "/" << chip;
    EXPECT_EQ(pcx_type_for_mode(DisplayMode(8), Chip(3)), -1);
    EXPECT_EQ(pcx_type_for_mode(DisplayMode(8), Chip(-1)), -1);
    EXPECT_EQ(pcx_type_for_mode(DisplayMode(5), Chip(7)), 8);       // the chip matters only in modes 7 to 9
    EXPECT_EQ(pcx_type_for_mode(DisplayMode(11), Chip(0)), -1);
    EXPECT_EQ(pcx_type_for_mode(DisplayMode(-1), Chip(0)), -1);
}

TEST_F(DisplayModes, SetPcxDisplayTypeSelectsTheTypeOrLeavesIt)
{
    settings.display_mode = DisplayMode(8);
    settings.expanded_vga = Chip(1);
    set_pcx_display_type();
    EXPECT_EQ(pcx_get_display_type(), 12);
    settings.display_mode = DisplayMode(7);       // Tseng 640x400: the toolkit keeps 12
    set_pcx_display_type();
    EXPECT_EQ(pcx_get_display_type(), 12);
    settings.display_mode = DisplayMode(10);
    set_pcx_display_type();
    EXPECT_EQ(pcx_get_display_type(), 9);
    settings.display_mode = DisplayMode(9);
    settings.expanded_vga = Chip(2);       // Paradise 800x600: kept as well
    set_pcx_display_type();
    EXPECT_EQ(pcx_get_display_type(), 9);
}

TEST_F(DisplayModes, CoordinatesFarOffTheScreenStayInsideDisplayMemory)
{
    const int16_t values[] = {-32768, -1000, -1, 800, 1000, 32767};
    for (const ModeCase& c : all_modes()) {
        SCOPED_TRACE(name(c));
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        std::vector<uint8_t> area(256);
        mem_read_block(0x0040, 0, area.data(), area.size());
        for (int16_t x : values)
            for (int16_t y : values) {
                put_pixel(x, y, 0xFF);
                (void)get_pixel(x, y);
                write_dot(x, y, 0x0F);
                (void)read_dot(x, y);
            }
        std::vector<uint8_t> after(256);
        mem_read_block(0x0040, 0, after.data(), after.size());
        EXPECT_EQ(after, area) << "the BIOS data area changed";
        // The machine still works.
        put_pixel(1, 1, 1);
        EXPECT_EQ(get_pixel(1, 1), 1);
    }
}

namespace {

// The registers the pixel routines touch, as the monitor reads them.
struct ChipRegisters {
    uint8_t sequencer_index, graphics_index, misc, f6, f9, tseng, pr0a, write_mode, bit_mask;
    uint32_t read_base, write_base;
    bool operator==(const ChipRegisters&) const = default;
};

ChipRegisters chip_registers()
{
    return {port_in(0x3C4),           port_in(0x3CE),           vga_misc_output(),
            vga_sequencer_register(0xF6), vga_sequencer_register(0xF9), tseng_segment_register(),
            vga_graphics_register(0x09), vga_graphics_register(0x05), vga_graphics_register(0x08),
            vga_read_window_base(),    vga_write_window_base()};
}

// A row that crosses a 64 KB bank where the mode has one, else the middle row.
int16_t row_across_a_bank(const ModeCase& c)
{
    const uint32_t width = uint32_t(c.max_x) + 1;
    for (uint32_t y = 0; y <= uint32_t(c.max_y); ++y)
        if ((y * width) >> 16 != (y * width + width - 1) >> 16) return int16_t(y);
    return int16_t(c.max_y / 2);
}

}  // namespace

TEST_F(DisplayModes, RowStepsLeaveMemoryAndRegistersAsPixelByPixel)
{
    for (const ModeCase& c : all_modes()) {
        SCOPED_TRACE(name(c));
        const int16_t y = row_across_a_bank(c), width = int16_t(c.max_x + 1);
        const int16_t top = int16_t(colours(c.mode) - 1);
        const size_t n = size_t(c.max_x) + 1;
        std::vector<uint8_t> colours_of_row(n);
        for (int16_t x = 0; x < width; ++x) colours_of_row[size_t(x)] = uint8_t((x * 7 + 3) & top);
        const std::vector<int16_t> run(colours_of_row.begin(), colours_of_row.end());

        // Pixel by pixel: what the run must match, on the virtual clock too.
        ASSERT_EQ(enter(c.mode, c.chip), 1);
        uint64_t start = clock_microseconds();
        for (int16_t x = 0; x < width; ++x) put_pixel(x, y, colours_of_row[size_t(x)]);
        const uint64_t puts_took = clock_microseconds() - start;
        const ChipRegisters after_puts = chip_registers();
        std::vector<uint8_t> one_by_one(n);
        start = clock_microseconds();
        for (int16_t x = 0; x < width; ++x) one_by_one[size_t(x)] = uint8_t(get_pixel(x, y));
        const uint64_t gets_took = clock_microseconds() - start;
        const ChipRegisters after_gets = chip_registers();

        ASSERT_EQ(enter(c.mode, c.chip), 1);
        start = clock_microseconds();
        put_pixel_run(0, y, width, run.data());
        EXPECT_EQ(clock_microseconds() - start, puts_took);
        EXPECT_TRUE(chip_registers() == after_puts);
        std::vector<uint8_t> row(n);
        start = clock_microseconds();
        get_pixel_row(0, y, width, row.data());
        EXPECT_EQ(clock_microseconds() - start, gets_took);
        EXPECT_TRUE(chip_registers() == after_gets);
        EXPECT_EQ(row, one_by_one);
        EXPECT_EQ(row, colours_of_row);
        // The neighbouring rows stay as the mode set left them.
        if (y > 0) {
            get_pixel_row(0, int16_t(y - 1), width, row.data());
            EXPECT_EQ(row, std::vector<uint8_t>(n, 0));
        }
    }
}

namespace {

// A row painted pixel by pixel, then one stretch of it put again by
// put_pixel_run or pixel by pixel: display memory, the registers, the
// latches and the clock the stretch leaves.
struct StretchResult {
    std::vector<uint8_t> vga, hercules;
    ChipRegisters registers;
    uint64_t took;
};

StretchResult put_stretch(const ModeCase& c, int16_t y, int16_t x, const std::vector<int16_t>& run, bool as_run)
{
    StretchResult out;
    if (enter(c.mode, c.chip) != 1) return out;
    const int16_t top = int16_t(colours(c.mode) - 1);
    for (int16_t row = int16_t(y - 1); row <= y + 1; ++row)
        for (int16_t column = 0; column <= c.max_x; ++column) put_pixel(column, row, int16_t((column * 3 + row) & top));
    const uint64_t start = clock_microseconds();
    if (as_run) put_pixel_run(x, y, int(run.size()), run.data());
    else
        for (size_t i = 0; i < run.size(); ++i) put_pixel(int16_t(x + int(i)), y, run[i]);
    out.took = clock_microseconds() - start;
    out.registers = chip_registers();
    // Write mode 1 stores the latches as they are: a byte past every mode's
    // picture shows what the last read left in them. The registers are put
    // back, so that the next stretch starts as this one did.
    port_out(0x3CE, 0x05);
    port_out(0x3CF, 0x01);
    mem_write8(0xA000, 0xFFFF, 0);
    port_out(0x3CF, out.registers.write_mode);
    port_out(0x3CE, out.registers.graphics_index);
    out.vga.assign(vga_memory().begin(), vga_memory().end());
    out.hercules.assign(hercules_memory().begin(), hercules_memory().end());
    return out;
}

}  // namespace

TEST_F(DisplayModes, RunsOnAPaintedRowLeaveWhatPixelByPixelLeaves)
{
    // Colour patterns with the repeats and changes a byte of several pixels
    // can hold, and stretches that start and end inside a byte.
    using Pattern = int16_t (*)(int x);
    const Pattern patterns[] = {
        [](int x) { return int16_t((x * 37 + 11) & 0xFF); },      // every pixel its own
        [](int x) { return int16_t((x / 3 * 5 + 1) & 0xFF); },    // cells of three
        [](int x) { return int16_t(x % 5 == 2 ? 9 : 2); },        // one colour, another now and then
        [](int) { return int16_t(0x8C); },                        // one colour throughout, high bit set
    };
    for (const ModeCase& c : all_modes()) {
        const int16_t y = row_across_a_bank(c), width = int16_t(c.max_x + 1);
        struct Stretch {
            int16_t x;
            int count;
        };
        for (Stretch st : {Stretch{0, width}, Stretch{5, 13}, Stretch{3, 1}, Stretch{7, 2}, Stretch{int16_t(width - 11), 11}})
            for (size_t p = 0; p < std::size(patterns); ++p) {
                SCOPED_TRACE(name(c) + " from " + std::to_string(st.x) + " count " + std::to_string(st.count) +
                             " pattern " + std::to_string(p));
                std::vector<int16_t> run(size_t(st.count));
                for (int i = 0; i < st.count; ++i) run[size_t(i)] = patterns[p](st.x + i);
                const StretchResult one_by_one = put_stretch(c, y, st.x, run, false);
                const StretchResult as_run = put_stretch(c, y, st.x, run, true);
                EXPECT_EQ(as_run.took, one_by_one.took);
                EXPECT_TRUE(as_run.registers == one_by_one.registers);
                EXPECT_TRUE(as_run.vga == one_by_one.vga);
                EXPECT_TRUE(as_run.hercules == one_by_one.hercules);
            }
    }
}

TEST_F(DisplayModes, TheBankIsSelectedAgainWhereAnyOfItsRegistersMoved)
{
    // Bank 2 of 800x600 on each chip: linear 131079, row 163, column 679.
    struct Case {
        int16_t chip;
        uint16_t port;
        uint8_t value;   // something else writes it between two pixels of one bank
        uint64_t accesses;   // of the chip's selection, on the clock whether made or not
    };
    for (Case c : {Case{0, 0x3C4, 0x02, 7}, Case{0, 0x3C2, 0, 7}, Case{1, 0x3CD, 0x40, 1}, Case{2, 0x3CE, 0x05, 2}}) {
        SCOPED_TRACE(std::to_string(c.chip) + " port " + std::to_string(c.port));
        ASSERT_EQ(enter(9, c.chip), 1);
        put_pixel(679, 163, 0x5A);
        const ChipRegisters selected = chip_registers();
        uint64_t start = clock_microseconds();
        put_pixel(679, 163, 0x5A);      // the bank held: nothing to select
        EXPECT_EQ(clock_microseconds() - start, c.accesses);
        EXPECT_TRUE(chip_registers() == selected);
        // The misc output case clears the page bit (bank bit 1) alone.
        port_out8(c.port, c.port == 0x3C2 ? uint8_t(selected.misc & ~0x20) : c.value);
        put_pixel(680, 163, 0x5B);
        EXPECT_TRUE(chip_registers() == selected);
        EXPECT_EQ(vga_memory()[2u * 65536 + 8], 0x5B);
    }
}
