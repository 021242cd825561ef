// The machine's bus: memory map, port bus, interrupt table, clock, and the
// boot sequence that installs the devices.
#include "platform/machine.h"

#include "platform/dos_exit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t PARAGRAPHS = MEMORY_SIZE >> 4;

struct Paragraph {
    uint8_t* storage = nullptr;            // points at this paragraph's 16 bytes
    const MemoryHandler* handler = nullptr;
};

struct Bus {
    std::array<Paragraph, PARAGRAPHS> memory{};
    std::array<const PortHandler*, 0x10000> ports{};
    std::array<InterruptService, 256> vectors{};
    MachineConfig config;
    bool booted = false;
    bool virtual_clock = true;   // config.clock, kept at hand for the bus cycle of every port access
    uint64_t virtual_us = 0;
    std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
};

// Lives to process exit (never destroyed), so nothing that runs late finds it gone.
Bus* const the_bus = new Bus;

inline Bus& bus() { return *the_bus; }

struct Registered {
    int order;
    const char* name;
    DeviceInstall install;
};

std::vector<Registered>& registry()
{
    static std::vector<Registered> r;
    return r;
}

inline void bus_cycle()
{
    Bus& b = bus();
    if (b.virtual_clock) b.virtual_us += PORT_ACCESS_US;
}

}  // namespace

DeviceRegistration::DeviceRegistration(int order, const char* name, DeviceInstall install)
{
    registry().push_back({order, name, install});
}

void machine_boot(const MachineConfig& config)
{
    Bus& b = bus();
    b.memory.fill(Paragraph{});
    b.ports.fill(nullptr);
    b.vectors.fill(nullptr);
    b.config = config;
    b.virtual_clock = config.clock == ClockKind::virtual_time;
    b.virtual_us = 0;
    b.real_start = std::chrono::steady_clock::now();
    b.booted = true;
    auto devices = registry();
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Registered& a, const Registered& c) { return a.order < c.order; });
    for (const Registered& d : devices) d.install(b.config);
}

void machine_reset()
{
    MachineConfig config = bus().booted ? bus().config : MachineConfig{};
    machine_boot(config);
}

const MachineConfig& machine_config() { return bus().config; }

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

void map_memory(uint32_t linear, uint32_t size, uint8_t* storage)
{
    Bus& b = bus();
    for (uint32_t p = 0; p < size; p += 16) {
        uint32_t index = ((linear + p) & (MEMORY_SIZE - 1)) >> 4;
        b.memory[index] = Paragraph{storage + p, nullptr};
    }
}

void map_memory(uint32_t linear, uint32_t size, const MemoryHandler* handler)
{
    Bus& b = bus();
    for (uint32_t p = 0; p < size; p += 16) {
        uint32_t index = ((linear + p) & (MEMORY_SIZE - 1)) >> 4;
        b.memory[index] = Paragraph{nullptr, handler};
    }
}

void unmap_memory(uint32_t linear, uint32_t size)
{
    Bus& b = bus();
    for (uint32_t p = 0; p < size; p += 16) {
        uint32_t index = ((linear + p) & (MEMORY_SIZE - 1)) >> 4;
        b.memory[index] = Paragraph{};
    }
}

static inline uint8_t read_linear(uint32_t linear)
{
    const Paragraph& p = bus().memory[linear >> 4];
    if (p.storage) return p.storage[linear & 15];
    if (p.handler) return p.handler->read(p.handler->context, linear);
    return 0xFF;
}

static inline void write_linear(uint32_t linear, uint8_t value)
{
    const Paragraph& p = bus().memory[linear >> 4];
    if (p.storage) p.storage[linear & 15] = value;
    else if (p.handler) p.handler->write(p.handler->context, linear, value);
}

uint8_t mem_read8(uint16_t segment, uint16_t offset)
{
    return read_linear(linear_address(segment, offset));
}

void mem_write8(uint16_t segment, uint16_t offset, uint8_t value)
{
    write_linear(linear_address(segment, offset), value);
}

uint16_t mem_read16(uint16_t segment, uint16_t offset)
{
    return uint16_t(mem_read8(segment, offset) | (mem_read8(segment, uint16_t(offset + 1)) << 8));
}

void mem_write16(uint16_t segment, uint16_t offset, uint16_t value)
{
    mem_write8(segment, offset, uint8_t(value));
    mem_write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

void mem_read_block(uint16_t segment, uint16_t offset, void* destination, size_t count)
{
    auto* d = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i) d[i] = mem_read8(segment, uint16_t(offset + i));
}

void mem_write_block(uint16_t segment, uint16_t offset, const void* source, size_t count)
{
    auto* s = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i) mem_write8(segment, uint16_t(offset + i), s[i]);
}

void mem_fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count)
{
    for (size_t i = 0; i < count; ++i) mem_write8(segment, uint16_t(offset + i), value);
}

// ---------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------

void claim_ports(uint16_t first, uint16_t count, const PortHandler* handler)
{
    for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; ++p) bus().ports[p] = handler;
}

void release_ports(uint16_t first, uint16_t count)
{
    for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; ++p) bus().ports[p] = nullptr;
}

uint8_t port_in8(uint16_t port)
{
    bus_cycle();
    const PortHandler* h = bus().ports[port];
    return (h && h->in) ? h->in(h->context, port) : 0xFF;
}

void port_out8(uint16_t port, uint8_t value)
{
    bus_cycle();
    const PortHandler* h = bus().ports[port];
    if (h && h->out) h->out(h->context, port, value);
}

void port_out16(uint16_t port, uint16_t value)
{
    port_out8(port, uint8_t(value));
    port_out8(uint16_t(port + 1), uint8_t(value >> 8));
}

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

void set_interrupt_service(uint8_t number, InterruptService service) { bus().vectors[number] = service; }

bool interrupt_vector_present(uint8_t number) { return bus().vectors[number] != nullptr; }

void int86(uint8_t number, Regs& regs)
{
    InterruptService s = bus().vectors[number];
    if (s) s(regs);
}

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

bool clock_is_virtual() { return bus().config.clock == ClockKind::virtual_time; }

uint64_t clock_microseconds()
{
    Bus& b = bus();
    if (b.config.clock == ClockKind::virtual_time) return b.virtual_us;
    auto elapsed = std::chrono::steady_clock::now() - b.real_start;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void clock_advance(uint64_t us)
{
    Bus& b = bus();
    if (b.config.clock == ClockKind::virtual_time) b.virtual_us += us;
    else std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void clock_advance_to(uint64_t us)
{
    uint64_t now = clock_microseconds();
    if (us > now) clock_advance(us - now);
}

uint32_t bios_ticks()
{
    return uint32_t(double(clock_microseconds()) * TICKS_PER_SECOND / 1e6);
}

uint64_t ticks_to_microseconds(uint32_t ticks)
{
    // Rounded up, so that waiting this long always moves the tick count on by `ticks`.
    return uint64_t(std::ceil(double(ticks) * 1e6 / TICKS_PER_SECOND));
}

// ---------------------------------------------------------------------------
// Running the program
// ---------------------------------------------------------------------------

int machine_run_program(int argc, char** argv, int (*program)(int, char**))
{
    std::string error;
    MachineConfig config = machine_config_from_env(error);
    if (!error.empty()) {
        std::fprintf(stderr, "pavo: %s\n", error.c_str());
        return 2;
    }
    try {
        machine_boot(config);
        return program(argc, argv);
    } catch (const DosExit& e) {
        return e.status;
    } catch (const MachineFault& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "pavo: %s\n", e.what());
        return e.status;
    }
}

void dos_exit(int status) { throw DosExit{status}; }
