// The timer chip: counters 0-2 at 1193182 Hz from the machine's clock, the
// control port 43h, and the speaker / gate port 61h.
#include "platform/timer.h"

#include "platform/machine.h"

#include <array>

namespace {

constexpr uint16_t PORT_COUNTER0 = 0x40;
constexpr uint16_t PORT_CONTROL = 0x43;
constexpr uint16_t PORT_SYSTEM_B = 0x61;

constexpr uint8_t ACCESS_LATCH = 0, ACCESS_LOW = 1, ACCESS_HIGH = 2, ACCESS_BOTH = 3;

struct Counter {
    uint8_t mode = 3;
    uint8_t access = ACCESS_BOTH;
    uint32_t reload = 65536;       // 0 written means 65536
    bool loaded = true;
    bool running = true;
    uint64_t elapsed_before = 0;   // clocks counted before start_us (a held count)
    uint64_t start_us = 0;
    bool latched = false;
    uint16_t latch_value = 0;
    bool read_high_next = false;
    bool write_high_next = false;
    uint8_t low_written = 0;
};

struct Timer {
    std::array<Counter, 3> counters{};
    uint8_t system_b = 0;          // port 61h as written
};

Timer timer;

uint64_t clocks_since(uint64_t us)
{
    uint64_t now = clock_microseconds();
    return now > us ? (now - us) * PIT_HZ / 1000000 : 0;
}

uint64_t elapsed(const Counter& c)
{
    return c.elapsed_before + (c.running ? clocks_since(c.start_us) : 0);
}

// The count a latch would take now, by mode.
uint16_t current_count(const Counter& c)
{
    if (!c.loaded) return uint16_t(c.reload);
    uint64_t e = elapsed(c);
    uint32_t n = c.reload;
    switch (c.mode) {
    case 2:
        return uint16_t(n - e % n);
    case 3: {
        // Square wave: the count steps down by two, twice per period.
        uint32_t half = (n + 1) / 2;
        return uint16_t(n - 2 * (e % half));
    }
    default:   // 0, 1, 4, 5: down through zero and round again
        return uint16_t((n - e % 65536) & 0xFFFF);
    }
}

bool output(const Counter& c)
{
    if (!c.loaded) return true;
    uint64_t e = elapsed(c);
    uint32_t n = c.reload;
    switch (c.mode) {
    case 0:
    case 1:
        return e >= n;
    case 3:
        return e % n < (n + 1) / 2;
    default:
        return true;
    }
}

bool gate_of(int index) { return index != 2 || (timer.system_b & 0x01); }

void start(Counter& c, bool running)
{
    c.elapsed_before = 0;
    c.start_us = clock_microseconds();
    c.running = running;
}

void hold(Counter& c)
{
    c.elapsed_before = elapsed(c);
    c.running = false;
}

void latch(Counter& c)
{
    if (c.latched) return;   // a second latch before the read keeps the first value
    c.latch_value = current_count(c);
    c.latched = true;
    c.read_high_next = false;
}

void write_control(uint8_t value)
{
    int index = value >> 6;
    if (index == 3) {
        // Read-back (8254): bit 5 clear latches the counts of the counters in bits 1-3.
        if (!(value & 0x20))
            for (int i = 0; i < 3; ++i)
                if (value & (2 << i)) latch(timer.counters[i]);
        return;
    }
    Counter& c = timer.counters[index];
    uint8_t access = (value >> 4) & 3;
    if (access == ACCESS_LATCH) {
        latch(c);
        return;
    }
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;   // 6 and 7 are 2 and 3
    c.loaded = false;
    c.latched = false;
    c.read_high_next = false;
    c.write_high_next = false;
}

void write_count(int index, uint8_t value)
{
    Counter& c = timer.counters[index];
    uint32_t n;
    if (c.access == ACCESS_LOW) n = value;
    else if (c.access == ACCESS_HIGH) n = uint32_t(value) << 8;
    else if (!c.write_high_next) {
        c.low_written = value;
        c.write_high_next = true;
        return;
    } else {
        n = uint32_t(value) << 8 | c.low_written;
        c.write_high_next = false;
    }
    c.reload = n ? n : 65536;
    c.loaded = true;
    // Loading the count counts as the trigger of modes 1 and 5 (see timer.h).
    bool gated_hold = c.mode == 0 || c.mode == 2 || c.mode == 3 || c.mode == 4;
    start(c, !gated_hold || gate_of(index));
}

uint8_t read_count(int index)
{
    Counter& c = timer.counters[index];
    uint16_t value = c.latched ? c.latch_value : current_count(c);
    uint8_t byte;
    if (c.access == ACCESS_LOW) {
        byte = uint8_t(value);
        c.latched = false;
    } else if (c.access == ACCESS_HIGH) {
        byte = uint8_t(value >> 8);
        c.latched = false;
    } else if (!c.read_high_next) {
        byte = uint8_t(value);
        c.read_high_next = true;
    } else {
        byte = uint8_t(value >> 8);
        c.read_high_next = false;
        c.latched = false;
    }
    return byte;
}

void write_system_b(uint8_t value)
{
    Counter& c = timer.counters[2];
    bool was = timer.system_b & 0x01, now = value & 0x01;
    timer.system_b = value;
    if (!was && now) {
        if (c.mode == 0 || c.mode == 4) {
            c.start_us = clock_microseconds();
            c.running = true;
        } else {
            start(c, true);   // modes 1, 2, 3, 5 restart from the count
        }
    } else if (was && !now && c.mode != 1 && c.mode != 5) {
        hold(c);
    }
}

uint8_t read_system_b()
{
    uint8_t value = timer.system_b & 0x0F;
    // Bit 4 toggles with every memory refresh request (about every 15 us).
    if ((clock_microseconds() / 15) & 1) value |= 0x10;
    const Counter& c = timer.counters[2];
    bool out = output(c);
    if (!gate_of(2) && (c.mode == 2 || c.mode == 3)) out = true;
    if (out) value |= 0x20;
    return value;
}

uint8_t timer_in(void*, uint16_t port)
{
    if (port == PORT_SYSTEM_B) return read_system_b();
    if (port == PORT_CONTROL) return 0xFF;
    return read_count(port - PORT_COUNTER0);
}

void timer_out(void*, uint16_t port, uint8_t value)
{
    if (port == PORT_SYSTEM_B) write_system_b(value);
    else if (port == PORT_CONTROL) write_control(value);
    else write_count(port - PORT_COUNTER0, value);
}

const PortHandler timer_ports{timer_in, timer_out, nullptr};

void install_timer(const MachineConfig&)
{
    timer = Timer{};
    // As the BIOS leaves them: counter 0 the 18.2 Hz clock (mode 3, 65536),
    // counter 1 the refresh (mode 2, 18), counter 2 a square wave, gate low.
    timer.counters[1].mode = 2;
    timer.counters[1].reload = 18;
    timer.counters[2].running = false;
    claim_ports(PORT_COUNTER0, 4, &timer_ports);
    claim_ports(PORT_SYSTEM_B, 1, &timer_ports);
}

PAVO_DEVICE(20, "timer chip", install_timer);

}  // namespace

TimerChannel2 timer_channel2()
{
    const Counter& c = timer.counters[2];
    return {c.mode, uint16_t(c.reload), bool(timer.system_b & 0x01), bool(timer.system_b & 0x02)};
}

uint16_t timer_channel2_count() { return current_count(timer.counters[2]); }

void timer_program_tone(unsigned hertz)
{
    unsigned divisor = hertz ? PIT_HZ / hertz : 0;
    if (divisor > 0xFFFF) divisor = 0;   // 0 is 65536, the lowest tone
    if (divisor == 1) divisor = 2;
    port_out8(PORT_CONTROL, 0xB6);       // counter 2, low then high, mode 3
    port_out8(0x42, uint8_t(divisor));
    port_out8(0x42, uint8_t(divisor >> 8));
}

void timer_speaker_enable(bool on)
{
    uint8_t value = port_in8(PORT_SYSTEM_B);
    port_out8(PORT_SYSTEM_B, on ? uint8_t(value | 0x03) : uint8_t(value & ~0x03));
}
