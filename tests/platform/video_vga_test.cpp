// The VGA as the hardware behaves: planes, latches, write and read modes,
// chain-4, the Super VGA banks and their locks, the DAC and attribute
// registers, and the BIOS dot and palette services.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/video.h"

#include <array>
#include <vector>

namespace {

void gc(uint8_t index, uint8_t value)
{
    port_out8(0x3CE, index);
    port_out8(0x3CF, value);
}

void seq(uint8_t index, uint8_t value)
{
    port_out8(0x3C4, index);
    port_out8(0x3C5, value);
}

void set_planes(uint16_t offset, std::array<uint8_t, 4> bytes)
{
    for (int p = 0; p < 4; ++p) {
        seq(0x02, uint8_t(1 << p));
        mem_write8(0xA000, offset, bytes[p]);
    }
    seq(0x02, 0x0F);
}

std::array<uint8_t, 4> planes(uint16_t offset)
{
    return {vga_plane_byte(0, offset), vga_plane_byte(1, offset), vga_plane_byte(2, offset), vga_plane_byte(3, offset)};
}

struct Vga : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        bios_set_video_mode(0x12);
    }
};

}  // namespace

TEST_F(Vga, MapMaskSelectsThePlanesAWriteReaches)
{
    seq(0x02, 0x05);
    mem_write8(0xA000, 100, 0xC3);
    EXPECT_EQ(planes(100), (std::array<uint8_t, 4>{0xC3, 0x00, 0xC3, 0x00}));
}

TEST_F(Vga, ReadMapSelectChoosesThePlaneAReadReturns)
{
    set_planes(7, {0x11, 0x22, 0x33, 0x44});
    for (uint8_t p = 0; p < 4; ++p) {
        gc(0x04, p);
        EXPECT_EQ(mem_read8(0xA000, 7), 0x11 * (p + 1));
    }
}

TEST_F(Vga, WriteModesCombineDataLatchesAndBitMask)
{
    struct Case {
        const char* what;
        uint8_t mode, set_reset, enable, rotate_function, bit_mask, data;
        std::array<uint8_t, 4> expect;
    };
    // Every case starts from planes F0h, 0Fh, AAh, 55h at offset 0, latched by a read.
    const Case cases[] = {
        {"mode 0 plain", 0, 0, 0, 0x00, 0xFF, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        {"mode 0 bit mask keeps the latches", 0, 0, 0, 0x00, 0x0F, 0x00, {0xF0, 0x00, 0xA0, 0x50}},
        {"mode 0 set/reset", 0, 0x05, 0x0F, 0x00, 0xFF, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 0 rotate 4", 0, 0, 0, 0x04, 0xFF, 0x0F, {0xF0, 0xF0, 0xF0, 0xF0}},
        {"mode 0 AND", 0, 0, 0, 0x08, 0xFF, 0x3C, {0x30, 0x0C, 0x28, 0x14}},
        {"mode 0 OR", 0, 0, 0, 0x10, 0xFF, 0x3C, {0xFC, 0x3F, 0xBE, 0x7D}},
        {"mode 0 XOR", 0, 0, 0, 0x18, 0xFF, 0xFF, {0x0F, 0xF0, 0x55, 0xAA}},
        {"mode 1 copies the latches", 1, 0, 0, 0x00, 0x00, 0x00, {0xF0, 0x0F, 0xAA, 0x55}},
        {"mode 2 colour 9 through mask 81h", 2, 0, 0, 0x00, 0x81, 0x09, {0xF1, 0x0E, 0x2A, 0xD5}},
        {"mode 3 data masks set/reset", 3, 0x0C, 0, 0x00, 0xFF, 0x0F, {0xF0, 0x00, 0xAF, 0x5F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_planes(0, {0xF0, 0x0F, 0xAA, 0x55});
        (void)mem_read8(0xA000, 0);
        gc(0x05, c.mode);
        gc(0x00, c.set_reset);
        gc(0x01, c.enable);
        gc(0x03, c.rotate_function);
        gc(0x08, c.bit_mask);
        mem_write8(0xA000, 0, c.data);
        EXPECT_EQ(planes(0), c.expect);
        gc(0x05, 0);
        gc(0x01, 0);
        gc(0x03, 0);
        gc(0x08, 0xFF);
    }
}

TEST_F(Vga, ReadModeOneComparesColours)
{
    set_planes(3, {0xFF, 0x0F, 0x00, 0xF0});
    gc(0x05, 0x08);
    gc(0x02, 0x03);    // colour 3: planes 0 and 1 set, 2 and 3 clear
    gc(0x07, 0x0F);
    EXPECT_EQ(mem_read8(0xA000, 3), 0x0F);
    gc(0x07, 0x01);    // only plane 0 counts
    EXPECT_EQ(mem_read8(0xA000, 3), 0xFF);
}

TEST_F(MachineTest, ModeThirteenIsChainFourOverTheFirstSixtyFourKilobytes)
{
    bios_set_video_mode(0x13);
    mem_write8(0xA000, 0x1234, 0x77);
    EXPECT_EQ(vga_memory()[0x1234], 0x77);
    EXPECT_EQ(mem_read8(0xA000, 0x1234), 0x77);
    // The Super VGA bank registers do nothing outside the chips' own modes.
    port_out8(0x3CD, 0x43);
    gc(0x0F, 0x05);
    gc(0x09, 0x30);
    mem_write8(0xA000, 0x0010, 0x99);
    EXPECT_EQ(vga_memory()[0x0010], 0x99);
}

TEST_F(MachineTest, SuperVgaBankRegistersPlaceTheWindow)
{
    struct Case {
        const char* what;
        uint8_t mode;       // 0: Video7 6F05h with bl
        uint8_t bl;
        void (*select)();
        uint32_t read_base, write_base;
    };
    const Case cases[] = {
        {"Tseng segment 47h", 0x2E, 0, [] { port_out8(0x3CD, 0x47); }, 7u << 16, 7u << 16},
        {"Paradise PR0A 23h (4 KB units)", 0x5F, 0, [] { gc(0x0F, 0x05); gc(0x09, 0x23); }, 0x23000, 0x23000},
        {"Paradise locked ignores PR0A", 0x5F, 0, [] { gc(0x0F, 0x00); gc(0x09, 0x23); }, 0, 0},
        {"Video7 read and write banks apart", 0, 0x67,
         [] {
             seq(0x06, 0xEA);
             seq(0xF9, 0x01);
             port_out8(0x3C2, uint8_t(port_in8(0x3CC) | 0x20));
             seq(0xF6, 0x09);      // write bits 2-3 = 01, read bits 2-3 = 10
         },
         0xB0000, 0x70000},
        {"Video7 locked ignores F9h", 0, 0x67,
         [] {
             seq(0x06, 0xAE);
             seq(0xF9, 0x01);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        if (c.mode) bios_set_video_mode(c.mode);
        else bios_video7_extended_mode(c.bl);
        c.select();
        EXPECT_EQ(vga_read_window_base(), c.read_base);
        EXPECT_EQ(vga_write_window_base(), c.write_base);
        mem_write8(0xA000, 0x0042, 0xE7);
        EXPECT_EQ(vga_memory()[c.write_base + 0x42], 0xE7);
    }
}

TEST_F(MachineTest, VideoSevenExtensionsUnlockReadsBack)
{
    bios_video7_extended_mode(0x66);
    EXPECT_EQ(bios_get_video_mode(), 0x66);
    seq(0x06, 0xEA);
    port_out8(0x3C4, 0x06);
    EXPECT_EQ(port_in8(0x3C5), 1);
    seq(0x06, 0xAE);
    EXPECT_EQ(port_in8(0x3C5), 0);
    Regs r;
    r.ax = 0x6F00;
    int86(0x10, r);
    EXPECT_EQ(r.bx, 0x5637);    // "V7"
}

TEST_F(MachineTest, DacPortsWriteAndReadThreeComponentsAnEntry)
{
    port_out8(0x3C8, 200);
    for (uint8_t v : {10, 20, 30, 0xFF, 1, 2}) port_out8(0x3C9, v);
    EXPECT_EQ(vga_dac_entry(200), (std::array<uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(vga_dac_entry(201), (std::array<uint8_t, 3>{63, 1, 2}));
    port_out8(0x3C7, 200);
    EXPECT_EQ(port_in8(0x3C9), 10);
    EXPECT_EQ(port_in8(0x3C9), 20);
    EXPECT_EQ(port_in8(0x3C9), 30);
    EXPECT_EQ(port_in8(0x3C9), 63);
}

TEST_F(MachineTest, AttributeControllerFlipFlopResetsOnInputStatusRead)
{
    (void)port_in8(0x3DA);
    port_out8(0x3C0, 0x05);
    port_out8(0x3C0, 0x2A);
    EXPECT_EQ(vga_attribute_register(5), 0x2A);
    port_out8(0x3C0, 0x06);     // index again after the data
    (void)port_in8(0x3DA);
    port_out8(0x3C0, 0x07);     // the read made this an index
    port_out8(0x3C0, 0x15);
    EXPECT_EQ(vga_attribute_register(7), 0x15);
}

// Each VGA port read and written through the port table (a variable port
// is never served inline): status and identification ports, registers
// that read back, DAC state, and the ports the VGA leaves to the open bus.
TEST_F(MachineTest, EveryVgaPortAnswersAsTheAdapter)
{
    struct Case {
        uint16_t port;
        int write;      // -1: nothing written first
        uint8_t read;
    };
    const Case cases[] = {
        {0x3C2, -1, 0x70},     // input status 0
        {0x3C3, 0x00, 0x01},   // video subsystem enable: reads 1 whatever was written
        {0x3CA, 0x55, 0x00},   // feature control reads 0
        {0x3CB, 0x55, 0xFF},   // nothing answers
        {0x3C6, 0x3F, 0x3F},   // DAC pixel mask
        {0x3C8, 0x21, 0x21},   // DAC write index
        {0x3CC, 0x00, 0x67},   // miscellaneous output as reset; 3CCh is read only
        {0x3D4, 0x0C, 0x0C},   // CRTC index
        {0x3D5, 0x9A, 0x9A},   // CRTC 0Ch
        {0x3D8, 0x1E, 0x1E},   // CGA mode control
        {0x3D9, 0x30, 0x30},   // CGA colour select
        {0x3DB, 0x12, 0xFF},
    };
    for (const Case& c : cases) {
        volatile uint16_t port = c.port;
        if (c.write >= 0) port_out8(port, uint8_t(c.write));
        EXPECT_EQ(port_in8(port), c.read) << std::hex << c.port;
    }
    volatile uint16_t dac_read = 0x3C7, dac_write = 0x3C8, dac_state = 0x3C7;
    port_out8(dac_read, 4);
    EXPECT_EQ(port_in8(dac_state), 0x03);   // reading
    port_out8(dac_write, 4);
    EXPECT_EQ(port_in8(dac_state), 0x00);   // writing
    volatile uint16_t attribute = 0x3C0, attribute_data = 0x3C1, status_1 = 0x3DA;
    (void)port_in8(status_1);
    port_out8(attribute, 0x03);
    port_out8(attribute, 0x2C);
    port_out8(attribute_data, 0x11);        // 3C1h is read only
    port_out8(attribute, 0x03);             // index again
    EXPECT_EQ(port_in8(attribute), 0x03);
    EXPECT_EQ(port_in8(attribute_data), 0x2C);
}

TEST_F(MachineTest, PaletteServicesLoadAttributeRegistersDacAndSaveArea)
{
    bios_set_video_mode(0x12);
    std::array<uint8_t, 17> save{};
    video_set_palette_save_area(save.data());
    bios_set_palette_register(3, 0x3C);
    EXPECT_EQ(vga_attribute_register(3), 0x3C);
    EXPECT_EQ(save[3], 0x3C);
    std::array<uint8_t, 17> table;
    for (int i = 0; i < 17; ++i) table[i] = uint8_t(i * 3 & 0x3F);
    bios_set_all_palette_registers(table.data());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga_attribute_register(i), table[i]);
    EXPECT_EQ(vga_attribute_register(0x11), table[16]);
    EXPECT_EQ(save, table);

    std::vector<uint8_t> rgb(6 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i + 40);
    bios_set_dac_block(252, 6, rgb.data());     // wraps from 255 to 0
    EXPECT_EQ(vga_dac_entry(252), (std::array<uint8_t, 3>{40, 41, 42}));
    EXPECT_EQ(vga_dac_entry(255), (std::array<uint8_t, 3>{49, 50, 51}));
    EXPECT_EQ(vga_dac_entry(0), (std::array<uint8_t, 3>{52, 53, 54}));
    EXPECT_EQ(vga_dac_entry(1), (std::array<uint8_t, 3>{55, 56, 57}));
    video_set_palette_save_area(nullptr);
}

TEST_F(MachineTest, ModeSetsLoadThePalettesTheVgaBiosLoads)
{
    bios_set_video_mode(0x13);
    EXPECT_EQ(vga_dac_entry(7), (std::array<uint8_t, 3>{42, 42, 42}));
    EXPECT_EQ(vga_dac_entry(16), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(vga_dac_entry(31), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(vga_dac_entry(32), (std::array<uint8_t, 3>{0, 0, 63}));
    EXPECT_EQ(vga_dac_entry(104), (std::array<uint8_t, 3>{0, 0, 28}));
    EXPECT_EQ(vga_dac_entry(247), (std::array<uint8_t, 3>{11, 12, 16}));
    EXPECT_EQ(vga_dac_entry(255), (std::array<uint8_t, 3>{0, 0, 0}));
    bios_set_video_mode(0x12);
    EXPECT_EQ(vga_attribute_register(6), 0x14);         // brown
    EXPECT_EQ(vga_dac_entry(0x14), (std::array<uint8_t, 3>{42, 21, 0}));
    EXPECT_EQ(vga_dac_entry(0x3F), (std::array<uint8_t, 3>{63, 63, 63}));
    bios_set_video_mode(0x04);
    EXPECT_EQ(vga_attribute_register(1), 0x13);
    EXPECT_EQ(vga_dac_entry(0x13), (std::array<uint8_t, 3>{21, 63, 63}));   // bright cyan on a CGA monitor
}

TEST_F(MachineTest, BiosDotServicesWorkInEveryGraphicsModeAndIgnoreOffScreenDots)
{
    struct Case {
        uint8_t mode;
        bool video7;
        int width, height;
        uint8_t top;
    };
    const Case cases[] = {
        {0x04, false, 320, 200, 3},  {0x06, false, 640, 200, 1},   {0x0D, false, 320, 200, 15},
        {0x0E, false, 640, 200, 15}, {0x10, false, 640, 350, 15},  {0x12, false, 640, 480, 15},
        {0x13, false, 320, 200, 255}, {0x2E, false, 640, 480, 255}, {0x30, false, 800, 600, 255},
        {0x5E, false, 640, 400, 255}, {0x5F, false, 640, 480, 255}, {0x66, true, 640, 400, 255},
        {0x67, true, 640, 480, 255},  {0x69, true, 800, 600, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        if (c.video7) bios_video7_extended_mode(c.mode);
        else bios_set_video_mode(c.mode);
        ASSERT_EQ(bios_get_video_mode(), c.mode);
        const std::vector<uint8_t> before(vga_memory().begin(), vga_memory().end());
        for (int x : {-1, c.width, 65535})
            for (int y : {-1, c.height, 65535}) bios_write_dot(uint16_t(x), uint16_t(y), c.top);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), vga_memory().begin()));
        EXPECT_EQ(bios_read_dot(uint16_t(c.width), 0), 0);
        bios_write_dot(uint16_t(c.width - 1), uint16_t(c.height - 1), c.top);
        bios_write_dot(0, 0, uint8_t(c.top - 1));
        EXPECT_EQ(bios_read_dot(uint16_t(c.width - 1), uint16_t(c.height - 1)), c.top);
        EXPECT_EQ(bios_read_dot(0, 0), c.top - 1);
        EXPECT_EQ(bios_read_dot(1, 0), 0);
        if (c.top == 255) {
            // The chip BIOS finds the bank itself: the byte lands at its linear place.
            EXPECT_EQ(vga_memory()[size_t(c.width) * c.height - 1], 255);
        }
    }
}

TEST_F(MachineTest, BiosWriteDotBitSevenExclusiveOrsInSixteenColourModes)
{
    bios_set_video_mode(0x12);
    bios_write_dot(5, 5, 0x06);
    bios_write_dot(5, 5, 0x80 | 0x03);
    EXPECT_EQ(bios_read_dot(5, 5), 0x05);
}

TEST_F(MachineTest, TeletypeDrawsTheEightByEightFontInGraphicsModes)
{
    bios_set_video_mode(0x13);
    Regs r;
    r.ah = 0x0E;
    r.al = 0xDB;      // full block
    r.bl = 0x0F;
    int86(0x10, r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(bios_read_dot(uint16_t(x), uint16_t(y)), 0x0F) << x << "," << y;
    EXPECT_EQ(bios_read_dot(8, 0), 0);
    uint8_t row, column;
    uint16_t shape;
    bios_get_cursor(0, row, column, shape);
    EXPECT_EQ(column, 1);
    // Down at the bottom the screen scrolls up a text row of 8 lines.
    bios_set_cursor_position(0, 24, 0);
    r.al = '\n';
    int86(0x10, r);
    r.al = 0xDB;
    int86(0x10, r);
    EXPECT_EQ(bios_read_dot(0, 199), 0x0F);
    EXPECT_EQ(bios_read_dot(0, 192), 0x0F);
    EXPECT_EQ(bios_read_dot(0, 191), 0x00);
    EXPECT_EQ(bios_read_dot(0, 0), 0x00);      // the first block scrolled off the top
}

TEST_F(MachineTest, DisplayCombinationCodeNamesBothMonitors)
{
    Regs r;
    r.ax = 0x1A00;
    int86(0x10, r);
    EXPECT_EQ(r.al, 0x1A);
    EXPECT_EQ(r.bl, 0x08);
    EXPECT_EQ(r.bh, 0x01);
    bios_set_video_mode(0x07);
    r.ax = 0x1A00;
    int86(0x10, r);
    EXPECT_EQ(r.bl, 0x01);
    EXPECT_EQ(r.bh, 0x08);
}

TEST_F(MachineTest, GetModeTrustsTheDataAreaAsTheHerculesSetUpWritesIt)
{
    mem_write8(0x0040, 0x0049, 0x07);
    EXPECT_EQ(bios_get_video_mode(), 0x07);
    EXPECT_EQ(video_visible_display(), VisibleDisplay::hercules);
}

TEST_F(MachineTest, AnyRegistersTheVideoBiosIsGivenStayInsideItsMemory)
{
    // Every service with arbitrary registers, in text, graphics, chip and
    // Hercules modes; the buffer is large enough for any count a service
    // reads or writes (AH=13h with attributes: 2 x 65535 bytes).
    std::vector<uint8_t> buffer(2 * 65536 + 16, 0x41);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return uint16_t(seed >> 8);
    };
    const uint8_t modes[] = {0x03, 0x07, 0x04, 0x06, 0x0D, 0x12, 0x13, 0x2E, 0x5F};
    for (uint8_t mode : modes) {
        SCOPED_TRACE(int(mode));
        bios_set_video_mode(mode);
        for (int i = 0; i < 800; ++i) {
            Regs r;
            r.ax = next();
            r.bx = next();
            r.cx = next();
            r.dx = next();
            if (r.ah == 0x00 || r.ah == 0x6F) continue;           // mode changes have their own tests
            if (r.ah == 0x13 || r.ah == 0x06 || r.ah == 0x07 || r.ah == 0x09 || r.ah == 0x0A)
                r.cx &= 0x00FF;                                    // keep the run short
            r.buffer = buffer.data();
            int86(0x10, r);
        }
        EXPECT_EQ(buffer.size(), 2 * 65536 + 16u);
    }
    // The machine still answers.
    bios_set_video_mode(0x03);
    EXPECT_EQ(bios_get_video_mode(), 0x03);
}

namespace {

// One access in a scripted run: a write of `value`, or a read (value unused).
struct PortStep {
    uint16_t port;
    bool write;
    uint8_t value;
};

// Each access with the port as a constant, the way the pixel routines make
// them (the bus serves these inline while the VGA holds the port).
uint8_t constant_port_access(const PortStep& s)
{
#define PORT_CASE(P)                         \
    case P:                                  \
        if (s.write) port_out8(P, s.value);  \
        return s.write ? 0 : port_in8(P);
    switch (s.port) {
        PORT_CASE(0x3C2)
        PORT_CASE(0x3C4)
        PORT_CASE(0x3C5)
        PORT_CASE(0x3CC)
        PORT_CASE(0x3CD)
        PORT_CASE(0x3CE)
        PORT_CASE(0x3CF)
    default: ADD_FAILURE() << "no constant case for port " << s.port; return 0;
    }
#undef PORT_CASE
}

// The same access with a port the compiler cannot know: the port table serves it.
uint8_t table_port_access(const PortStep& s)
{
    volatile uint16_t port = s.port;
    if (s.write) port_out8(port, s.value);
    return s.write ? 0 : port_in8(port);
}

struct PortRun {
    std::vector<uint8_t> reads;
    uint64_t clock;
    uint32_t read_base, write_base;
    std::vector<uint8_t> memory;   // the first bytes of every 64 KB bank after the run's writes
};

PortRun run_ports(uint8_t (*access)(const PortStep&), uint8_t bios_mode, bool video7, const std::vector<PortStep>& steps)
{
    fresh_machine();
    if (video7) bios_video7_extended_mode(bios_mode);
    else bios_set_video_mode(bios_mode);
    PortRun run{};
    const uint64_t start = clock_microseconds();
    for (const PortStep& s : steps) {
        uint8_t value = access(s);
        if (!s.write) run.reads.push_back(value);
        mem_write8(0xA000, uint16_t(run.reads.size() * 3), uint8_t(0x40 + run.reads.size()));
    }
    run.clock = clock_microseconds() - start;
    run.read_base = vga_read_window_base();
    run.write_base = vga_write_window_base();
    for (uint32_t bank = 0; bank < 16; ++bank)
        for (uint32_t i = 0; i < 64; ++i) run.memory.push_back(vga_memory()[(bank << 16) + i]);
    return run;
}

}  // namespace

TEST_F(MachineTest, ConstantPortsAndThePortTableDoTheSame)
{
    // Every inline port, read and written, through locks, unlocks, bank
    // changes and rewrites of the value a register holds.
    const std::vector<PortStep> video7 = {
        {0x3C4, true, 0xF9}, {0x3C5, true, 0x01},                        // locked: dropped
        {0x3C5, false, 0},
        {0x3C4, true, 0x06}, {0x3C5, true, 0xEA}, {0x3C5, false, 0},     // unlock, reads 1
        {0x3C4, true, 0xF9}, {0x3C5, true, 0x01}, {0x3C5, true, 0x01}, {0x3C5, false, 0},
        {0x3CC, false, 0}, {0x3C2, true, 0x67 | 0x20}, {0x3C2, true, 0x67 | 0x20}, {0x3CC, false, 0},
        {0x3C2, false, 0},                                               // input status 0
        {0x3CC, true, 0x00}, {0x3CC, false, 0},                          // 3CCh only reads
        {0x3C4, true, 0xF6}, {0x3C5, false, 0}, {0x3C5, true, 0x05}, {0x3C5, true, 0x09},
        {0x3C4, false, 0}, {0x3C4, true, 0x02}, {0x3C5, true, 0x0F}, {0x3C5, false, 0},
        {0x3C4, true, 0x04}, {0x3C5, false, 0}, {0x3C5, true, 0x0E},     // chain-4 bit kept
        {0x3C4, true, 0x06}, {0x3C5, true, 0xAE}, {0x3C4, true, 0xF9}, {0x3C5, false, 0},
    };
    const std::vector<PortStep> paradise = {
        {0x3CE, true, 0x09}, {0x3CF, true, 0x20}, {0x3CF, false, 0},     // locked
        {0x3CE, true, 0x0F}, {0x3CF, true, 0x05}, {0x3CE, true, 0x09}, {0x3CF, true, 0x20},
        {0x3CF, true, 0x20}, {0x3CF, false, 0}, {0x3CE, false, 0},
        {0x3CE, true, 0x05}, {0x3CF, true, 0x02}, {0x3CE, true, 0x08}, {0x3CF, true, 0x81}, {0x3CF, false, 0},
        {0x3CE, true, 0x06}, {0x3CF, false, 0}, {0x3CF, true, 0x05},
    };
    const std::vector<PortStep> tseng = {
        {0x3CD, true, 0x43}, {0x3CD, true, 0x43}, {0x3CD, false, 0}, {0x3CD, true, 0x45}, {0x3CD, false, 0},
    };
    struct Case {
        const char* what;
        uint8_t mode;
        bool video7;
        const std::vector<PortStep>* steps;
    } cases[] = {
        {"Video7 800x600", 0x69, true, &video7},
        {"Paradise 640x480", 0x5F, false, &paradise},
        {"Tseng 800x600", 0x30, false, &tseng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PortRun inline_run = run_ports(constant_port_access, c.mode, c.video7, *c.steps);
        const PortRun table_run = run_ports(table_port_access, c.mode, c.video7, *c.steps);
        EXPECT_EQ(inline_run.reads, table_run.reads);
        EXPECT_EQ(inline_run.clock, c.steps->size() * PORT_ACCESS_US);   // one bus cycle an access
        EXPECT_EQ(table_run.clock, inline_run.clock);
        EXPECT_EQ(inline_run.read_base, table_run.read_base);
        EXPECT_EQ(inline_run.write_base, table_run.write_base);
        EXPECT_EQ(inline_run.memory, table_run.memory);
    }
    // The Video7 run moved the window: a run that changes nothing would pass the rest.
    const PortRun run = run_ports(constant_port_access, 0x69, true, video7);
    EXPECT_EQ(run.reads[1], 1);                   // the unlock reads back
    EXPECT_EQ(run.write_base, 7u << 16);           // F9h bit 0, misc bit 5, F6h bits 0-1 = 01
}

TEST_F(MachineTest, ADeviceThatClaimsAVgaPortGetsEvenConstantAccesses)
{
    static std::vector<std::pair<uint16_t, uint8_t>> seen;
    seen.clear();
    static const PortHandler spy{[](void*, uint16_t) -> uint8_t { return 0x5A; },
                                 [](void*, uint16_t port, uint8_t value) { seen.emplace_back(port, value); }, nullptr};
    claim_ports(0x3C4, 2, &spy);
    const uint64_t start = clock_microseconds();
    port_out8(0x3C4, 0xF9);
    port_out8(0x3C5, 0x01);
    EXPECT_EQ(port_in8(0x3C5), 0x5A);
    port_out8(0x3CE, 0x08);                        // still the VGA's: the table serves it
    EXPECT_EQ(port_in8(0x3CE), 0x08);
    EXPECT_EQ(clock_microseconds() - start, 5 * PORT_ACCESS_US);
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x3C4, 0xF9}, {0x3C5, 0x01}};
    EXPECT_EQ(seen, expected);
    fresh_machine();                               // a boot gives the ports back to the VGA
    port_out8(0x3C4, 0x02);
    EXPECT_EQ(port_in8(0x3C4), 0x02);
    EXPECT_EQ(seen.size(), 2u);
}
