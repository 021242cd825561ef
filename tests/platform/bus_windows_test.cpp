// The bus's shortcuts must behave as the plain handlers would: memory
// windows a device moves, registers behind ports that the bus reads and
// writes itself, block transfers across mappings, and the clock that counts
// every port access whichever way it is served.
#include "machine_fixture.h"

#include "platform/machine.h"
#include "platform/video.h"

#include <array>
#include <vector>

#include <sys/mman.h>

namespace {

std::array<uint8_t, 0x20000> device_memory;
int handler_reads, handler_writes;

uint8_t counting_read(void*, uint32_t linear)
{
    ++handler_reads;
    return uint8_t(linear >> 4);
}
void counting_write(void*, uint32_t, uint8_t) { ++handler_writes; }
const MemoryHandler COUNTING{counting_read, counting_write, nullptr};

struct Registers {
    uint8_t index = 0;
    std::array<uint8_t, 256> file{};
    std::array<uint8_t, 256> policy{};
    std::vector<std::pair<uint8_t, uint8_t>> outs;   // (index, value) the handler saw
    int ins = 0;
};
Registers regs;

uint8_t data_in(void*, uint16_t)
{
    ++regs.ins;
    return uint8_t(0x80 | regs.index);
}
void data_out(void*, uint16_t, uint8_t value)
{
    regs.outs.push_back({regs.index, value});
    regs.file[regs.index] = value;
}
const PortHandler DATA_PORT{data_in, data_out, nullptr};

struct BusShortcuts : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        device_memory.fill(0);
        handler_reads = handler_writes = 0;
        regs = Registers{};
    }
};

}  // namespace

TEST_F(BusShortcuts, AWindowFollowsItsPointersAndFallsBackToItsHandler)
{
    MemoryWindow* w = create_memory_window(0xE0000, &COUNTING);
    map_memory_window(0xE0000, 0x10000, w);
    EXPECT_EQ(mem_read8(0xE000, 0x0123), 0x12);          // no pointers yet: the handler
    EXPECT_EQ(handler_reads, 1);

    w->read = device_memory.data();
    w->write = device_memory.data() + 0x10000;            // reads and writes in different banks
    device_memory[0x0123] = 0x5A;
    EXPECT_EQ(mem_read8(0xE000, 0x0123), 0x5A);
    mem_write8(0xE000, 0x0123, 0xA5);
    EXPECT_EQ(device_memory[0x10123], 0xA5);
    EXPECT_EQ(device_memory[0x0123], 0x5A);

    w->read = device_memory.data() + 0x10000;             // a bank switch: no remapping
    EXPECT_EQ(mem_read8(0xE000, 0x0123), 0xA5);
    EXPECT_EQ(mem_read16(0xE000, 0x0123), 0x00A5);

    w->write = nullptr;                                   // writes back to the handler
    mem_write8(0xE000, 0x0001, 0x11);
    EXPECT_EQ(handler_writes, 1);
    EXPECT_EQ(handler_reads, 1);

    unmap_memory(0xE0000, 0x10000);
    EXPECT_EQ(mem_read8(0xE000, 0x0123), 0xFF);
    map_memory_window(0xE0000, 0x10000, w);               // the same window maps again
    EXPECT_EQ(mem_read8(0xE000, 0x0123), 0xA5);
}

TEST_F(BusShortcuts, BlockTransfersCrossMappingsAndWrapInsideTheSegment)
{
    // E000:0000-7FFF storage, E800:0000-87FF a handler, the rest open bus.
    map_memory(0xE0000, 0x8000, device_memory.data());
    map_memory(0xE8000, 0x800, &COUNTING);
    for (uint32_t i = 0; i < 0x8000; ++i) device_memory[i] = uint8_t(i * 7);

    std::vector<uint8_t> out(0x40);
    mem_read_block(0xE000, 0x7FE0, out.data(), out.size());
    for (int i = 0; i < 0x20; ++i) EXPECT_EQ(out[size_t(i)], uint8_t((0x7FE0 + i) * 7)) << i;
    for (int i = 0x20; i < 0x40; ++i) EXPECT_EQ(out[size_t(i)], uint8_t((0xE8000 + i - 0x20) >> 4)) << i;

    // The offset wraps at 64 KB back to E000:0000, as on an 8086.
    mem_read_block(0xE000, 0xFFFE, out.data(), 4);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], device_memory[0]);
    EXPECT_EQ(out[3], device_memory[1]);

    const std::vector<uint8_t> in(0x30, 0x3C);
    handler_writes = 0;
    mem_write_block(0xE000, 0x7FF0, in.data(), in.size());
    EXPECT_EQ(device_memory[0x7FEF], uint8_t(0x7FEF * 7));
    for (int i = 0x7FF0; i < 0x8000; ++i) EXPECT_EQ(device_memory[size_t(i)], 0x3C);
    EXPECT_EQ(handler_writes, 0x20);

    mem_fill(0xE000, 0xFFF8, 0x77, 0x10);
    EXPECT_EQ(device_memory[0x0007], 0x77);
    EXPECT_EQ(device_memory[0x0008], uint8_t(8 * 7));
}

TEST_F(BusShortcuts, StorageMappedAcrossTheTopOfTheMegabyteWrapsToAddressZero)
{
    map_memory(0xFFFF0, 0x20, device_memory.data());
    mem_write8(0xFFFF, 0x0005, 0x42);                     // linear FFFF5h
    mem_write8(0x0000, 0x0003, 0x43);                     // linear 00003h: byte 13h of the storage
    EXPECT_EQ(device_memory[0x05], 0x42);
    EXPECT_EQ(device_memory[0x13], 0x43);
    EXPECT_EQ(mem_read8(0xFFFF, 0x0013), 0x43);           // FFFF:0013 is linear 00003h too
}

TEST_F(BusShortcuts, ManyMappingsReuseTheRegionsNoParagraphNames)
{
    for (uint32_t i = 0; i < 1000; ++i) map_memory(0xE0000, 0x10, device_memory.data() + (i % 700) * 16);
    EXPECT_EQ(mem_read8(0xE000, 0), device_memory[(999 % 700) * 16]);
    device_memory[(999 % 700) * 16 + 3] = 0x99;
    EXPECT_EQ(mem_read8(0xE000, 3), 0x99);
}

TEST_F(BusShortcuts, PortRegistersServePlainAccessesAndHandTheRestToTheHandler)
{
    static const uint8_t INDEX_POLICY[1] = {PORT_READ_PLAIN | PORT_WRITE_PLAIN};
    regs.policy.fill(PORT_READ_PLAIN | PORT_WRITE_PLAIN);
    regs.policy[0x04] = PORT_READ_PLAIN | PORT_WRITE_IF_CHANGED;
    regs.policy[0x06] = 0;
    claim_ports(0x3E0, 1, &DATA_PORT, {&regs.index, nullptr, INDEX_POLICY});
    claim_ports(0x3E1, 1, &DATA_PORT, {regs.file.data(), &regs.index, regs.policy.data()});

    struct Case {
        const char* what;
        uint8_t index, value;
        bool handler_called;
    };
    const Case cases[] = {
        {"plain register", 0x02, 0x33, false},
        {"changed value goes to the handler", 0x04, 0x08, true},
        {"the same value again is dropped", 0x04, 0x08, false},
        {"a register the handler keeps", 0x06, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        regs.outs.clear();
        port_out8(0x3E0, c.index);
        EXPECT_EQ(regs.index, c.index);
        port_out8(0x3E1, c.value);
        EXPECT_EQ(regs.file[c.index], c.value);
        EXPECT_EQ(regs.outs.size(), c.handler_called ? 1u : 0u);
    }

    port_out8(0x3E0, 0x02);
    EXPECT_EQ(port_in8(0x3E0), 0x02);
    EXPECT_EQ(port_in8(0x3E1), 0x33);
    EXPECT_EQ(regs.ins, 0);
    port_out8(0x3E0, 0x06);
    EXPECT_EQ(port_in8(0x3E1), 0x86);                     // the handler's answer
    EXPECT_EQ(regs.ins, 1);

    // A policy the device changes takes effect at the next access.
    regs.policy[0x02] = 0;
    regs.outs.clear();
    port_out8(0x3E0, 0x02);
    EXPECT_EQ(port_in8(0x3E1), 0x82);
    port_out8(0x3E1, 0x44);
    ASSERT_EQ(regs.outs.size(), 1u);
    EXPECT_EQ(regs.outs[0], (std::pair<uint8_t, uint8_t>{0x02, 0x44}));
}

TEST_F(BusShortcuts, EveryPortAccessCostsItsBusCycleHoweverItIsServed)
{
    static const uint8_t INDEX_POLICY[1] = {PORT_READ_PLAIN | PORT_WRITE_PLAIN};
    regs.policy.fill(PORT_WRITE_IF_CHANGED);
    claim_ports(0x3E0, 1, &DATA_PORT, {&regs.index, nullptr, INDEX_POLICY});
    claim_ports(0x3E1, 1, &DATA_PORT, {regs.file.data(), &regs.index, regs.policy.data()});
    const uint64_t t0 = clock_microseconds();
    port_out8(0x3E0, 1);        // plain
    port_out8(0x3E1, 0);        // dropped: unchanged
    port_out8(0x3E1, 5);        // the handler
    (void)port_in8(0x3E1);      // the handler
    (void)port_in8(0x3333);     // open bus
    port_out16(0x3E0, 0x0502);  // two more
    EXPECT_EQ(clock_microseconds() - t0, 7 * PORT_ACCESS_US);
}

TEST_F(BusShortcuts, AccessesStayOnTheClockWhenTheirSlotIsTakenAgainAndABootStartsItAfresh)
{
    // More handlers, one after another on the same port, than the bus has
    // slots: the slots of the earlier ones are taken again.
    static std::array<PortHandler, 600> handlers{};
    const uint64_t t0 = clock_microseconds();
    for (PortHandler& h : handlers) {
        claim_ports(0x3F0, 1, &h);
        port_out8(0x3F0, 0);
        (void)port_in8(0x3F0);
    }
    EXPECT_EQ(clock_microseconds() - t0, 2 * handlers.size() * PORT_ACCESS_US);

    machine_reset();
    const uint64_t after_boot = clock_microseconds();
    for (int i = 0; i < 100; ++i) (void)port_in8(0x3333);
    machine_reset();
    EXPECT_EQ(clock_microseconds(), after_boot);
}

TEST(ZeroedMemory, ReadsZeroUntilWrittenAndClearsAgain)
{
    constexpr size_t SIZE = 3 * 4096 + 100;   // ragged ends around whole pages
    uint8_t* m = zeroed_memory_allocate(SIZE);
    for (size_t i = 0; i < SIZE; i += 97) EXPECT_EQ(m[i], 0) << i;
    for (size_t i = 0; i < SIZE; ++i) m[i] = uint8_t(i | 1);
    zeroed_memory_clear(m + 10, SIZE - 20);
    EXPECT_EQ(m[9], uint8_t(9 | 1));
    EXPECT_EQ(m[SIZE - 10], uint8_t((SIZE - 10) | 1));
    for (size_t i = 10; i < SIZE - 10; ++i) ASSERT_EQ(m[i], 0) << i;
    munmap(m, SIZE);
}

TEST(ZeroedMemory, ClearsPagesDrawnOnReadOnlyAndNeverTouchedAlike)
{
    // Page by page: drawn on (one byte late in the page, or all of it), only
    // read, never touched; cleared twice, drawn on again between.
    constexpr size_t PAGE = 4096, PAGES = 8;
    uint8_t* m = zeroed_memory_allocate(PAGES * PAGE);
    auto draw = [&] {
        m[0 * PAGE + PAGE - 1] = 0x5A;
        for (size_t i = 0; i < PAGE; ++i) m[2 * PAGE + i] = uint8_t(i | 1);
        m[3 * PAGE] = 0xFF;
        m[6 * PAGE + 100] = 1;
    };
    draw();
    volatile uint8_t read_only = m[4 * PAGE] | m[5 * PAGE + 7];
    (void)read_only;
    for (int round = 0; round < 2; ++round) {
        zeroed_memory_clear(m, PAGES * PAGE);
        for (size_t i = 0; i < PAGES * PAGE; ++i) ASSERT_EQ(m[i], 0) << "round " << round << " byte " << i;
        draw();
    }
    EXPECT_EQ(m[2 * PAGE + 2], 3);
    munmap(m, PAGES * PAGE);
}

namespace {

void vga_seq(uint8_t index, uint8_t value)
{
    port_out8(0x3C4, index);
    port_out8(0x3C5, value);
}

uint8_t vga_seq_read(uint8_t index)
{
    port_out8(0x3C4, index);
    return port_in8(0x3C5);
}

}  // namespace

// The VGA's registers the bus serves itself still lock, unlock and bank as the chips do.
TEST_F(MachineTest, VideoSevenExtendedRegistersLockAndUnlockThroughTheBus)
{
    Regs r;
    r.ax = 0x6F05;
    r.bl = 0x69;
    int86(0x10, r);
    vga_seq(0x06, 0xEA);
    vga_seq(0xF6, 0x05);
    EXPECT_EQ(vga_seq_read(0xF6), 0x05);
    EXPECT_EQ(vga_write_window_base(), 0x40000u);
    vga_seq(0x06, 0xAE);
    EXPECT_EQ(vga_seq_read(0xF6), 0x00);           // locked: reads 0
    vga_seq(0xF6, 0x00);                            // and takes no writes
    vga_seq(0x06, 0xEA);
    EXPECT_EQ(vga_seq_read(0xF6), 0x05);
    EXPECT_EQ(vga_write_window_base(), 0x40000u);
    mem_write8(0xA000, 0x0010, 0x3E);
    EXPECT_EQ(vga_memory()[0x40010], 0x3E);
}

TEST_F(MachineTest, ParadiseWindowNearTheTopOfDisplayMemoryWrapsToItsStart)
{
    Regs r;
    r.ax = 0x005F;
    int86(0x10, r);
    port_out8(0x3CE, 0x0F);
    port_out8(0x3CF, 0x05);
    port_out8(0x3CE, 0x09);
    port_out8(0x3CF, 0xFF);                          // window at FF000h: its last 60 KB wrap
    mem_write8(0xA000, 0x0FFF, 0x21);
    mem_write8(0xA000, 0x2000, 0x22);
    EXPECT_EQ(vga_memory()[0xFFFFF], 0x21);
    EXPECT_EQ(vga_memory()[0x01000], 0x22);
    EXPECT_EQ(mem_read8(0xA000, 0x2000), 0x22);
    port_out8(0x3CF, 0x10);                          // back to a window that does not wrap
    EXPECT_EQ(mem_read8(0xA000, 0x0000), 0x00);
    mem_write8(0xA000, 0x0000, 0x23);
    EXPECT_EQ(vga_memory()[0x10000], 0x23);
}
