/*
 * Checks the emulated bus and clock through the program's own access calls, with a small block of
 * memory mapped where nothing else answers and a port handler that remembers the last write it
 * received.
 */
#include "machine_fixture.h"

#include "platform/machine.h"

namespace {

uint8_t ram[64];
uint8_t last_port_value;
uint16_t last_port;

uint8_t probe_in(void*, uint16_t port) { return uint8_t(port & 0xFF); }
void probe_out(void*, uint16_t port, uint8_t value)
{
    last_port = port;
    last_port_value = value;
}
const PortHandler probe{probe_in, probe_out, nullptr};

}  // namespace

TEST_F(MachineTest, OpenBusReadsFFAndSwallowsWrites)
{
    EXPECT_EQ(mem_read8(0xE000, 0x0010), 0xFF);
    mem_write8(0xE000, 0x0010, 0x12);
    EXPECT_EQ(mem_read8(0xE000, 0x0010), 0xFF);
    EXPECT_EQ(port_in8(0x0333), 0xFF);
}

TEST_F(MachineTest, SegmentOffsetAliasesTheSameByte)
{
    map_memory(0xE0000, sizeof ram, ram);
    // A segment step is 16 bytes, so E000:0021 and E002:0001 are both linear E0021h.
    mem_write8(0xE000, 0x0021, 0x5A);
    EXPECT_EQ(mem_read8(0xE002, 0x0001), 0x5A);
    mem_write16(0xE000, 0x0030, 0xBEEF);
    EXPECT_EQ(ram[0x30], 0xEF);
    EXPECT_EQ(ram[0x31], 0xBE);
}

TEST_F(MachineTest, WordPortWriteSendsLowByteFirstToConsecutivePorts)
{
    claim_ports(0x3B4, 2, &probe);
    // 01h goes to 3B4h first; the probe remembers 2Dh at 3B5h only because that write comes
    // second.
    port_out16(0x3B4, 0x2D01);
    EXPECT_EQ(last_port, 0x3B5);
    EXPECT_EQ(last_port_value, 0x2D);
    EXPECT_EQ(port_in8(0x3B4), 0xB4);
}

TEST_F(MachineTest, VirtualClockMovesOnlyWhenAsked)
{
    uint32_t t0 = bios_ticks();
    clock_advance(ticks_to_microseconds(50));
    EXPECT_EQ(bios_ticks() - t0, 50u);
}
