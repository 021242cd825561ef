// The emulated PC: real-mode memory map, I/O port bus, interrupt services,
// clock, and the configuration the devices are built from.
//
// One process-wide machine. machine_boot() builds it from a MachineConfig
// (every device installs itself through PAVO_DEVICE), machine_reset() brings
// it back to its power-on state with the same configuration, so a test fixture
// is one line.
#pragma once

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
    std::string video_source;            // board video: "" test signal, "none", or a picture file
    std::string board_rom_image;         // adapter ROM placed in C000h-DFFFh for tests ("" none)
    uint16_t board_rom_segment = 0;      // where that ROM sits
    uint16_t ems_page_frame = 0;         // expanded-memory manager's page frame segment, 0 none
    std::string drives;                  // PAVO_DRIVES: "C=/dir;A=/floppy" ("" C: = start directory)
    std::string start_directory;         // host directory of C: when drives has no C entry ("" = cwd)
    std::string display = "none";        // front end: none | terminal | window
    std::string script;                  // PAVO_SCRIPT file ("" none)
};

// Reads PAVO_ADAPTER, PAVO_CLOCK, PAVO_MOUSE, PAVO_BOARD, PAVO_VIDEO,
// PAVO_DRIVES, PAVO_DISPLAY, PAVO_SCRIPT from the process environment.
// A value it cannot use is reported in `error` (empty when all is well).
MachineConfig machine_config_from_env(std::string& error);

// Builds the machine from `config`: clears the memory map, the port bus and the
// interrupt table, then installs every registered device in its order.
void machine_boot(const MachineConfig& config);
// machine_boot() again with the configuration of the last boot (or defaults).
void machine_reset();
const MachineConfig& machine_config();

// Boots from the environment, runs `program` on the machine and returns its
// exit status. A program that ends through dos_exit() returns that status.
int machine_run_program(int argc, char** argv, int (*program)(int, char**));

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

uint8_t mem_read8(uint16_t segment, uint16_t offset);
void mem_write8(uint16_t segment, uint16_t offset, uint8_t value);
// Little-endian words; the offset wraps inside the segment as on an 8086.
uint16_t mem_read16(uint16_t segment, uint16_t offset);
void mem_write16(uint16_t segment, uint16_t offset, uint16_t value);
void mem_read_block(uint16_t segment, uint16_t offset, void* destination, size_t count);
void mem_write_block(uint16_t segment, uint16_t offset, const void* source, size_t count);
void mem_fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count);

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

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
// A word write: low byte to `port`, high byte to `port` + 1 (an 8-bit bus).
void port_out16(uint16_t port, uint16_t value);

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
void int86(uint8_t number, Regs& regs);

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
