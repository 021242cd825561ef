// The emulated PC: real-mode memory map, I/O port bus, interrupt services,
// clock, and the configuration the devices are built from.
//
// One process-wide machine. machine_boot() builds it from a MachineConfig
// (every device installs itself through PAVO_DEVICE), machine_reset() brings
// it back to its power-on state with the same configuration, so a test fixture
// is one line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

enum class Adapter { colour, mono };       // colour VGA (+ Hercules beside it) or Hercules only
enum class ClockKind { real, virtual_time };

struct MachineConfig {
    Adapter adapter = Adapter::colour;
    ClockKind clock = ClockKind::virtual_time;
    bool mouse_present = true;           // a mouse driver is loaded (interrupt 33h)
    bool board_present = true;           // the VISION 16 board is in the machine
    std::string video_source;            // board video: "" test signal, "none", a video, a camera or a picture file
    uint64_t video_start_us = 0;         // PAVO_VIDEO_START: where a video file begins to play
    std::string board_rom_image;         // adapter ROM placed in C000h-DFFFh for tests ("" none)
    uint16_t board_rom_segment = 0;      // where that ROM sits
    uint16_t ems_page_frame = 0;         // expanded-memory manager's page frame segment, 0 none
    std::string drives;                  // PAVO_DRIVES: "C=/dir;A=/floppy" ("" C: = start directory)
    std::string start_directory;         // host directory of C: when drives has no C entry ("" = cwd)
    std::string display = "none";        // front end: none | terminal | window
    std::string script;                  // PAVO_SCRIPT file ("" none)
    bool command_line_tool = false;      // a batch run: its printed text is kept for the shell after it
};

// Reads PAVO_ADAPTER, PAVO_CLOCK, PAVO_MOUSE, PAVO_BOARD, PAVO_VIDEO, PAVO_VIDEO_START,
// PAVO_DRIVES, PAVO_DISPLAY, PAVO_SCRIPT from the process environment.
// A value it cannot use is reported in `error` (empty when all is well).
// The front end: PAVO_DISPLAY, or the terminal when standard input and
// output are both a terminal and the run is not a `command_line_tool` (a
// batch run), otherwise none. The clock: real with a person at a terminal or
// a window, virtual for headless and scripted runs.
MachineConfig machine_config_from_env(std::string& error, bool command_line_tool = false);

// Builds the machine from `config`: clears the memory map, the port bus and the
// interrupt table, then installs every registered device in its order.
void machine_boot(const MachineConfig& config);
// machine_boot() again with the configuration of the last boot (or defaults).
void machine_reset();
const MachineConfig& machine_config();

// Boots from the environment, runs `program` on the machine and returns its
// exit status. A program that ends through dos_exit() returns that status.
int machine_run_program(int argc, char** argv, int (*program)(int, char**), bool command_line_tool = false);
// The program has begun its way out (the first step of its exit): the dumps a
// script asked for "at end" are taken now, while the screen still shows what
// the run left on it. A run that ends otherwise takes them as it ends.
void machine_program_ending();

// Device registration: PAVO_DEVICE(order, install) in a platform source file
// makes machine_boot() call `install(config)` in ascending `order`.
using DeviceInstall = void (*)(const MachineConfig&);
struct DeviceRegistration {
    DeviceRegistration(int order, const char* name, DeviceInstall install);
};
#define PAVO_DEVICE_CAT2(a, b) a##b
#define PAVO_DEVICE_CAT(a, b) PAVO_DEVICE_CAT2(a, b)
#define PAVO_DEVICE(order, name, install) \
    static DeviceRegistration PAVO_DEVICE_CAT(pavo_device_, __LINE__)(order, name, install)

// ---------------------------------------------------------------------------
// Memory: 1 MB addressed as segment:offset, mapped in 16-byte paragraphs.
// A paragraph is plain storage, a device handler, or nothing (reads FFh,
// writes vanish: the open bus of an empty ISA slot).
// ---------------------------------------------------------------------------

constexpr uint32_t MEMORY_SIZE = 0x100000;

struct MemoryHandler {
    uint8_t (*read)(void* context, uint32_t linear);
    void (*write)(void* context, uint32_t linear, uint8_t value);
    void* context;
    // Optional: `n` bytes written at once, as `n` calls of `write` would
    // (a string move into a device window; memory costs no bus time).
    void (*write_block)(void* context, uint32_t linear, const uint8_t* data, size_t n) = nullptr;
};

inline constexpr uint32_t linear_address(uint16_t segment, uint16_t offset)
{
    return ((uint32_t(segment) << 4) + offset) & (MEMORY_SIZE - 1);
}

// `storage` must hold `size` bytes and live until unmapped or the next boot.
void map_memory(uint32_t linear, uint32_t size, uint8_t* storage);
// `handler` must live until unmapped or the next boot.
void map_memory(uint32_t linear, uint32_t size, const MemoryHandler* handler);
void unmap_memory(uint32_t linear, uint32_t size);

// A window onto a device's memory that the device moves itself, as a bank
// register does: while `read` (or `write`) points at storage, the byte at
// linear address a is read[a - first] and no handler is called; while it is
// nullptr, `handler` serves the access. The device changes the pointers
// whenever its banks or its mode change; the window stays mapped.
struct MemoryWindow {
    uint32_t first;                 // linear address of read[0] and write[0]
    uint8_t* read;
    uint8_t* write;
    const MemoryHandler* handler;
};
// A window lives until the next boot. Map it with map_memory_window; while
// it is mapped, `first` must stay the linear address it was created for.
MemoryWindow* create_memory_window(uint32_t first, const MemoryHandler* handler);
void map_memory_window(uint32_t linear, uint32_t size, MemoryWindow* window);

inline uint8_t mem_read8(uint16_t segment, uint16_t offset);
inline void mem_write8(uint16_t segment, uint16_t offset, uint8_t value);
// Little-endian words; the offset wraps inside the segment as on an 8086.
inline uint16_t mem_read16(uint16_t segment, uint16_t offset);
inline void mem_write16(uint16_t segment, uint16_t offset, uint16_t value);
void mem_read_block(uint16_t segment, uint16_t offset, void* destination, size_t count);
void mem_write_block(uint16_t segment, uint16_t offset, const void* source, size_t count);
void mem_fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count);

// Host memory that reads as zero until it is written: the parts never
// touched cost nothing, as display memory of a mode that draws on a corner
// of it. `zeroed_memory_clear` makes all of it zero again; the pages drawn
// on stay the process's, so drawing on them again costs no page fault.
uint8_t* zeroed_memory_allocate(size_t size);
void zeroed_memory_clear(uint8_t* memory, size_t size);

// ---------------------------------------------------------------------------
// I/O ports: 64K byte ports. An unclaimed port reads FFh.
// ---------------------------------------------------------------------------

struct PortHandler {
    uint8_t (*in)(void* context, uint16_t port);
    void (*out)(void* context, uint16_t port, uint8_t value);
    void* context;
};

// Claims ports first..first+count-1 for `handler` (which must live until the
// next boot). A later claim of the same port replaces the earlier one.
void claim_ports(uint16_t first, uint16_t count, const PortHandler* handler);
void release_ports(uint16_t first, uint16_t count);

// Registers behind a port that the bus reads and writes itself, without a
// call, where their `policy` says so: an index register, or one register of
// a file selected by an index register (`index`; nullptr: registers[0]).
// Every other access goes to the port's handler, which keeps the registers
// in step. The device may change a policy at any time (a register that an
// unlock makes plain). The three arrays must live until the next boot.
constexpr uint8_t PORT_READ_PLAIN = 1;        // a read returns the register
constexpr uint8_t PORT_WRITE_PLAIN = 2;       // a write stores into it, nothing else
constexpr uint8_t PORT_WRITE_IF_CHANGED = 4;  // a write of the value it holds does nothing; others go to the handler
struct PortRegisters {
    uint8_t* registers;
    const uint8_t* index;
    const uint8_t* policy;    // per register
};
void claim_ports(uint16_t first, uint16_t count, const PortHandler* handler, const PortRegisters& registers);
// Called by the VGA once it has claimed its ports: the accesses that
// vga_ports.h serves inline then skip the port table. A later claim or
// release of any of those ports ends it until the next boot.
void serve_vga_ports_inline();

inline uint8_t port_in8(uint16_t port);
inline void port_out8(uint16_t port, uint8_t value);
// A word write: low byte to `port`, high byte to `port` + 1 (an 8-bit bus).
inline void port_out16(uint16_t port, uint16_t value);

// ---------------------------------------------------------------------------
// Software interrupts: the BIOS, DOS-level and driver services.
// ---------------------------------------------------------------------------

struct Regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si = 0, di = 0, es = 0;
    bool carry = false;
    // ES:DX / ES:BX buffers of the program's own data (the DAC table, a
    // palette block): the program's memory is not in the emulated map.
    void* buffer = nullptr;
    Regs() : ax(0), bx(0), cx(0), dx(0) {}
};

using InterruptService = void (*)(Regs& regs);

// Installs `service` behind vector `number`. A vector with no service is
// zero; int86 on it does nothing.
void set_interrupt_service(uint8_t number, InterruptService service);
// What a driver check reads: the vector is set and does not point at IRET.
bool interrupt_vector_present(uint8_t number);
inline void int86(uint8_t number, Regs& regs);
// The service behind vector `number` (nullptr for none).
inline InterruptService interrupt_service(uint8_t number);

// ---------------------------------------------------------------------------
// Clock: microseconds since boot, BIOS ticks at 1193182 / 65536 Hz.
// Virtual time moves only when something waits (or an I/O access costs its
// bus cycle); real time follows the host's monotonic clock.
// ---------------------------------------------------------------------------

constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;   // about 18.2
constexpr uint32_t PIT_HZ = 1193182;

bool clock_is_virtual();
uint64_t clock_microseconds();
// Virtual clock: moves time on by `us`. Real clock: sleeps that long.
void clock_advance(uint64_t us);
// Moves the clock to at least `us` since boot (sleeping on a real clock).
void clock_advance_to(uint64_t us);
// BIOS tick count (0040h:006Ch) since boot.
uint32_t bios_ticks();
uint64_t ticks_to_microseconds(uint32_t ticks);

// Each port access costs this much virtual time: a bus cycle of an 8 MHz ISA
// bus is about 1 us, and polling loops on device status then see time pass.
constexpr uint64_t PORT_ACCESS_US = 1;

// ---------------------------------------------------------------------------
// The bus's hot paths, inline: every pixel of a converted picture passes
// through them (the Super VGA routines select a bank with seven port
// accesses a pixel). The tables belong to the bus: nothing but these
// functions and machine.cpp reads or changes them.
// ---------------------------------------------------------------------------

namespace bus_detail {

constexpr uint32_t PARAGRAPHS = MEMORY_SIZE >> 4;
constexpr int REGIONS = 256;         // region 0: the open bus
constexpr int PORT_HANDLERS = 256;   // handler 0: the open bus

// A claimed port's handler and registers. Ports without registers get a
// policy of all calls, so that an access takes no branch before the policy.
struct alignas(64) PortSlot {
    uint8_t* registers;
    const uint8_t* index;           // never nullptr: a single register has an index of 0
    const uint8_t* policy;
    // Accesses through this slot since the boot or since the slot was taken
    // again. Each slot counts its own: the access then adds to the line it
    // has just read, and the clock adds the slots up when it is read.
    uint64_t accesses;
    uint8_t (*in)(void* context, uint16_t port);
    void (*out)(void* context, uint16_t port, uint8_t value);
    void* context;
};

struct FastBus {
    uint8_t paragraph_region[PARAGRAPHS];   // which region serves each paragraph
    MemoryWindow regions[REGIONS];
    // The slot serving each port, as its byte offset in port_handlers: a
    // port's slot is then one load and one add away.
    uint16_t port_slot_offset[0x10000];
    InterruptService vectors[256];
    // The virtual clock is waited_us + (the slots' accesses + retired_port_accesses
    // + inline_port_accesses) * PORT_ACCESS_US: a port access only counts itself.
    uint64_t waited_us;
    uint64_t retired_port_accesses;         // of slots taken again since the boot
    // The VGA's busiest ports, served inline (vga_ports.h) while the VGA
    // holds them as it claimed them; their accesses count here.
    bool vga_ports_inline;
    uint64_t inline_port_accesses;
};
extern FastBus fast;
// Open bus functions in every slot until a device claims one, even before the first boot.
extern std::array<PortSlot, PORT_HANDLERS> port_handlers;
static_assert(PORT_HANDLERS * sizeof(PortSlot) <= 0x10000, "slot offsets are 16 bits");

inline PortSlot& port_slot(uint16_t port)
{
    return *reinterpret_cast<PortSlot*>(reinterpret_cast<std::byte*>(port_handlers.data()) + fast.port_slot_offset[port]);
}

inline uint8_t read_linear(uint32_t linear)
{
    const MemoryWindow& r = fast.regions[fast.paragraph_region[linear >> 4]];
    if (r.read) return r.read[linear - r.first];
    if (r.handler) return r.handler->read(r.handler->context, linear);
    return 0xFF;
}

inline void write_linear(uint32_t linear, uint8_t value)
{
    const MemoryWindow& r = fast.regions[fast.paragraph_region[linear >> 4]];
    if (r.write) r.write[linear - r.first] = value;
    else if (r.handler) r.handler->write(r.handler->context, linear, value);
}

}  // namespace bus_detail

inline uint8_t mem_read8(uint16_t segment, uint16_t offset)
{
    return bus_detail::read_linear(linear_address(segment, offset));
}

inline void mem_write8(uint16_t segment, uint16_t offset, uint8_t value)
{
    bus_detail::write_linear(linear_address(segment, offset), value);
}

inline uint16_t mem_read16(uint16_t segment, uint16_t offset)
{
    return uint16_t(mem_read8(segment, offset) | (mem_read8(segment, uint16_t(offset + 1)) << 8));
}

inline void mem_write16(uint16_t segment, uint16_t offset, uint16_t value)
{
    mem_write8(segment, offset, uint8_t(value));
    mem_write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

#include "platform/vga_ports.h"

namespace bus_detail {

// An access the VGA's inline ports serve: the port is a constant where the
// access is compiled (a pixel routine's), and the VGA holds it.
[[gnu::always_inline]] inline bool served_inline(uint16_t port)
{
    return __builtin_constant_p(port) && vga_inline_port(port) && fast.vga_ports_inline;
}

}  // namespace bus_detail

// Unclaimed ports and handlers without an in or out function get the open
// bus's functions, so an access is one table look-up and at most one call.
[[gnu::always_inline]] inline uint8_t port_in8(uint16_t port)
{
    if (bus_detail::served_inline(port)) {
        ++bus_detail::fast.inline_port_accesses;
        return bus_detail::vga_in_inline(port);
    }
    bus_detail::PortSlot& h = bus_detail::port_slot(port);
    ++h.accesses;
    const uint8_t i = *h.index;
    return bus_detail::serve_in(h.registers[i], h.policy[i], [&] { return h.in(h.context, port); });
}

[[gnu::always_inline]] inline void port_out8(uint16_t port, uint8_t value)
{
    if (bus_detail::served_inline(port)) {
        ++bus_detail::fast.inline_port_accesses;
        bus_detail::vga_out_inline(port, value);
        return;
    }
    bus_detail::PortSlot& h = bus_detail::port_slot(port);
    ++h.accesses;
    const uint8_t i = *h.index;
    bus_detail::serve_out(h.registers[i], h.policy[i], value, [&] { h.out(h.context, port, value); });
}

inline void port_out16(uint16_t port, uint16_t value)
{
    port_out8(port, uint8_t(value));
    port_out8(uint16_t(port + 1), uint8_t(value >> 8));
}

inline InterruptService interrupt_service(uint8_t number) { return bus_detail::fast.vectors[number]; }

inline void int86(uint8_t number, Regs& regs)
{
    InterruptService s = bus_detail::fast.vectors[number];
    if (s) s(regs);
}
