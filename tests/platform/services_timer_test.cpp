// The timer chip, BIOS tick waits and the speaker.
#include "machine_fixture.h"

#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "platform/winlib.h"

#include <chrono>

namespace {

uint16_t latch_channel2()
{
    port_out8(0x43, 0x80);
    uint8_t low = port_in8(0x42);
    return uint16_t(port_in8(0x42) << 8 | low);
}

// A short delay as the board library times it: channel 2 in mode 1 with
// count FFFFh, latched and read until it has moved on by `counts`.
long counter_delay(unsigned counts)
{
    port_out8(0x43, 0xB2);
    port_out8(0x42, 0xFF);
    port_out8(0x42, 0xFF);
    uint16_t start = latch_channel2();
    long reads = 0;
    for (;;) {
        ++reads;
        uint16_t now = latch_channel2();
        if (unsigned(start > now ? start - now : now - start) >= counts) return reads;
        if (reads > 1000000) return -1;
    }
}

}  // namespace

TEST_F(MachineTest, CounterTwoDelayEndsWithTheGateLowOrHigh)
{
    for (uint8_t gate : {0x00, 0x01}) {
        port_out8(0x61, gate);
        long reads = counter_delay(5 * 10000 / 11932);
        EXPECT_GT(reads, 0) << "gate " << int(gate);
        EXPECT_LT(reads, 10);
    }
}

TEST_F(MachineTest, CounterTwoCountsDownAtTheTimerRate)
{
    struct Case {
        uint8_t control;
        uint16_t count;
        uint64_t after_us;
        uint16_t expected;
    };
    const Case cases[] = {
        {0xB2, 0xFFFF, 1000, uint16_t(0xFFFF - 1193)},   // mode 1, one millisecond
        {0xB0, 0x1000, 100, uint16_t(0x1000 - 119)},     // mode 0
        {0xB4, 1000, 1000, uint16_t(1000 - 193)},        // mode 2 goes round every 1000 counts
        {0xB6, 1000, 100, uint16_t(1000 - 2 * 119)},     // mode 3 steps by two
    };
    port_out8(0x61, 0x01);   // gate on, speaker off
    for (const Case& c : cases) {
        port_out8(0x43, c.control);
        port_out8(0x42, uint8_t(c.count));
        port_out8(0x42, uint8_t(c.count >> 8));
        uint64_t loaded = clock_microseconds();
        clock_advance_to(loaded + c.after_us);
        // Latching costs a bus cycle before the count is taken.
        EXPECT_NEAR(latch_channel2(), c.expected, 2) << "control " << int(c.control);
    }
}

TEST_F(MachineTest, ALatchHoldsTheCountUntilRead)
{
    port_out8(0x61, 0x01);
    port_out8(0x43, 0xB0);
    port_out8(0x42, 0x00);
    port_out8(0x42, 0x80);
    port_out8(0x43, 0x80);
    clock_advance(5000);
    uint8_t low = port_in8(0x42);
    uint16_t held = uint16_t(port_in8(0x42) << 8 | low);
    EXPECT_NEAR(held, 0x8000, 3);
    EXPECT_LT(timer_channel2_count(), held - 5000);
}

TEST_F(MachineTest, PortSixtyOneShowsCounterTwoOutput)
{
    port_out8(0x61, 0x01);
    port_out8(0x43, 0xB0);                    // mode 0: output rises at the end of the count
    port_out8(0x42, 100);
    port_out8(0x42, 0);
    EXPECT_EQ(port_in8(0x61) & 0x20, 0);
    clock_advance(200);
    EXPECT_EQ(port_in8(0x61) & 0x20, 0x20);
    // A low gate holds the count in mode 0.
    port_out8(0x43, 0xB0);
    port_out8(0x42, 0x00);
    port_out8(0x42, 0x10);
    port_out8(0x61, 0x00);
    uint16_t held = timer_channel2_count();
    clock_advance(1000);
    EXPECT_EQ(timer_channel2_count(), held);
}

TEST_F(MachineTest, VirtualWaitsAdvanceTicksWithoutRealTime)
{
    auto real_start = std::chrono::steady_clock::now();
    clock_advance(ticks_to_microseconds(1) / 2);    // from the middle of a tick
    for (unsigned n : {0u, 1u, 20u, 50u, 25u, 1000u}) {
        uint32_t before = bios_ticks();
        win_wait_ticks(n);
        EXPECT_EQ(bios_ticks() - before, n);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(1));
}

TEST_F(MachineTest, TonesAreRecordedAndTakeTheirTimeOnTheVirtualClock)
{
    uint32_t before = bios_ticks();
    win_tone(400, 2);
    win_tone(600, 4);
    ASSERT_EQ(speaker_history().size(), 2u);
    EXPECT_EQ(speaker_history()[0].hertz, 400u);
    EXPECT_EQ(speaker_history()[0].ticks, 2u);
    EXPECT_EQ(speaker_history()[1].hertz, 600u);
    EXPECT_EQ(speaker_history()[1].ticks, 4u);
    EXPECT_EQ(bios_ticks() - before, 6u);
    TimerChannel2 t = timer_channel2();
    EXPECT_EQ(t.mode, 3);
    EXPECT_EQ(t.reload, PIT_HZ / 600);
    EXPECT_FALSE(t.speaker_data);   // off again afterwards
}

TEST(Speaker, HeadlessTonesOnTheRealClockTakeNoTime)
{
    MachineConfig config;
    config.clock = ClockKind::real;
    fresh_machine(config);
    auto start = std::chrono::steady_clock::now();
    win_tone(500, 100);    // five and a half seconds if it were played
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_EQ(speaker_history().size(), 1u);
    EXPECT_EQ(speaker_history()[0].ticks, 100u);
    fresh_machine();
}
