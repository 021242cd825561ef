// The machine's bus: memory map, port bus, interrupt table, clock, and the
// boot sequence that installs the devices.
#include "platform/machine.h"
#include "platform/script.h"

#include "platform/cleanup.h"
#include "platform/dos.h"
#include "platform/dos_exit.h"
#include "platform/photo.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

uint8_t open_bus_in(void*, uint16_t) { return 0xFF; }
void open_bus_out(void*, uint16_t, uint8_t) {}

// What a port without registers indexes: nothing the bus serves itself.
constexpr uint8_t NO_INDEX = 0;
constexpr std::array<uint8_t, 256> ALL_CALLS{};
uint8_t unused_registers[256];

constexpr bus_detail::PortSlot slot_of(const PortHandler& h, const PortRegisters& r)
{
    if (!r.registers) return {unused_registers, &NO_INDEX, ALL_CALLS.data(), 0, h.in, h.out, h.context};
    return {r.registers, r.index ? r.index : &NO_INDEX, r.policy, 0, h.in, h.out, h.context};
}

constexpr bus_detail::PortSlot OPEN_BUS_SLOT = slot_of({open_bus_in, open_bus_out, nullptr}, {nullptr, nullptr, nullptr});

constexpr std::array<bus_detail::PortSlot, bus_detail::PORT_HANDLERS> open_bus_handlers()
{
    std::array<bus_detail::PortSlot, bus_detail::PORT_HANDLERS> h{};
    for (bus_detail::PortSlot& p : h) p = OPEN_BUS_SLOT;
    return h;
}

}  // namespace

namespace bus_detail {

// Zero-initialised: the open bus everywhere until the devices install.
FastBus fast;
constinit std::array<PortSlot, PORT_HANDLERS> port_handlers = open_bus_handlers();

}  // namespace bus_detail

namespace {

using bus_detail::fast;
using bus_detail::PORT_HANDLERS;
using bus_detail::REGIONS;

struct Bus {
    MachineConfig config;
    bool booted = false;
    std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
    // Regions that are device windows: kept until the next boot, mapped or not.
    std::array<bool, REGIONS> pinned{};
    // The handler each port handler slot was copied from.
    std::array<const PortHandler*, PORT_HANDLERS> port_sources{};
    int port_slots_taken = 1;      // slots 0 .. port_slots_taken - 1 may have counted accesses
    bool tables_changed = false;   // by a boot, a mapping, a claim or a vector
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

void clear_bus()
{
    std::memset(fast.paragraph_region, 0, sizeof fast.paragraph_region);
    for (MemoryWindow& r : fast.regions) r = MemoryWindow{0, nullptr, nullptr, nullptr};
    std::memset(fast.port_slot_offset, 0, sizeof fast.port_slot_offset);
    for (bus_detail::PortSlot& h : bus_detail::port_handlers) h = OPEN_BUS_SLOT;
    for (InterruptService& v : fast.vectors) v = nullptr;
    Bus& b = bus();
    b.pinned.fill(false);
    b.port_sources.fill(nullptr);
}

}  // namespace

DeviceRegistration::DeviceRegistration(int order, const char* name, DeviceInstall install)
{
    registry().push_back({order, name, install});
}

void machine_boot(const MachineConfig& config)
{
    Bus& b = bus();
    // Tables nothing has changed yet are all open bus, in pages the first
    // boot need not touch.
    if (b.tables_changed) clear_bus();
    b.tables_changed = true;
    b.config = config;
    fast.waited_us = 0;
    fast.retired_port_accesses = 0;
    fast.vga_ports_inline = false;
    fast.inline_port_accesses = 0;
    // Only the slots taken since the last boot have counted (slot 0, the
    // open bus, always counts): the others' pages stay untouched.
    for (int i = 0; i < b.port_slots_taken; ++i) bus_detail::port_handlers[size_t(i)].accesses = 0;
    b.port_slots_taken = 1;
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
//
// Each paragraph names one of 256 regions. A region maps linear address a
// to read[a - first] / write[a - first], or hands it to its handler; region
// 0 is the open bus. Mappings that agree share a region; regions no
// paragraph names any more are taken again when the table is full.
// ---------------------------------------------------------------------------

namespace {

bool same_region(const MemoryWindow& a, const MemoryWindow& b)
{
    return a.first == b.first && a.read == b.read && a.write == b.write && a.handler == b.handler;
}

bool region_free(int index)
{
    const MemoryWindow& r = fast.regions[index];
    return index != 0 && !bus().pinned[size_t(index)] && !r.read && !r.write && !r.handler;
}

// Forgets the regions no paragraph names (device windows stay).
void collect_regions()
{
    std::array<bool, REGIONS> used{};
    for (uint8_t r : fast.paragraph_region) used[r] = true;
    for (int i = 1; i < REGIONS; ++i)
        if (!used[size_t(i)] && !bus().pinned[size_t(i)]) fast.regions[i] = MemoryWindow{0, nullptr, nullptr, nullptr};
}

uint8_t region_for(const MemoryWindow& wanted)
{
    if (!wanted.read && !wanted.write && !wanted.handler) return 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i < REGIONS; ++i)
            if (!bus().pinned[size_t(i)] && same_region(fast.regions[i], wanted)) return uint8_t(i);
        for (int i = 1; i < REGIONS; ++i)
            if (region_free(i)) {
                fast.regions[i] = wanted;
                return uint8_t(i);
            }
        collect_regions();
    }
    throw MachineFault("the memory map has no room for another mapping");
}

// The paragraphs of linear .. linear + size - 1 (as many as 16-byte steps
// from `linear` fit in `size`): consecutive entries of the table, wrapping
// at 1 MB as the addresses do, so one or two stretches.
void set_paragraphs(uint32_t linear, uint32_t size, uint8_t region)
{
    bus().tables_changed = true;
    const uint32_t start = (linear & (MEMORY_SIZE - 1)) >> 4;
    const uint32_t count = uint32_t(std::min<uint64_t>((uint64_t(size) + 15) / 16, bus_detail::PARAGRAPHS));
    const uint32_t below_top = std::min(count, bus_detail::PARAGRAPHS - start);
    std::memset(&fast.paragraph_region[start], region, below_top);
    std::memset(&fast.paragraph_region[0], region, count - below_top);
}

}  // namespace

void map_memory(uint32_t linear, uint32_t size, uint8_t* storage)
{
    // Byte k of the paragraph at linear + p is storage[p + k].
    const uint32_t first = linear & (MEMORY_SIZE - 1) & ~15u;
    const uint32_t span = (size + 15) & ~15u;
    const uint32_t below_top = std::min(span, MEMORY_SIZE - first);
    set_paragraphs(first, below_top, region_for(MemoryWindow{first, storage, storage, nullptr}));
    // What runs past the top of the 1 MB wraps to address 0 (first - 1 MB, modulo 2^32).
    if (span > below_top)
        set_paragraphs(0, span - below_top, region_for(MemoryWindow{first - MEMORY_SIZE, storage, storage, nullptr}));
}

void map_memory(uint32_t linear, uint32_t size, const MemoryHandler* handler)
{
    set_paragraphs(linear, size, region_for(MemoryWindow{0, nullptr, nullptr, handler}));
}

void unmap_memory(uint32_t linear, uint32_t size) { set_paragraphs(linear, size, 0); }

MemoryWindow* create_memory_window(uint32_t first, const MemoryHandler* handler)
{
    bus().tables_changed = true;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i < REGIONS; ++i)
            if (region_free(i)) {
                bus().pinned[size_t(i)] = true;
                fast.regions[i] = MemoryWindow{first, nullptr, nullptr, handler};
                return &fast.regions[i];
            }
        collect_regions();
    }
    throw MachineFault("the memory map has no room for another window");
}

void map_memory_window(uint32_t linear, uint32_t size, MemoryWindow* window)
{
    set_paragraphs(linear, size, uint8_t(window - fast.regions));
}

namespace {

// Calls `run(linear, pointer, n)` for stretches of up to `count` bytes from
// segment:offset that one region maps to storage (`pointer` is then the
// storage, else nullptr: go byte by byte). The offset wraps in the segment.
template <typename Run>
void for_each_run(uint16_t segment, uint16_t offset, size_t count, bool writing, Run run)
{
    size_t done = 0;
    while (done < count) {
        const uint32_t linear = linear_address(segment, uint16_t(offset + done));
        const uint8_t index = fast.paragraph_region[linear >> 4];
        const MemoryWindow& r = fast.regions[index];
        uint8_t* base = writing ? r.write : r.read;
        // As far as the paragraphs of the same region go, within the segment and the 1 MB.
        size_t n = 16 - (linear & 15);
        while (done + n < count && uint16_t(offset + done + n) != 0 && linear + n < MEMORY_SIZE &&
               fast.paragraph_region[(linear + n) >> 4] == index)
            n += 16;
        n = std::min(n, count - done);
        n = std::min<size_t>(n, 0x10000 - uint16_t(offset + done));
        run(linear, base ? base + (linear - r.first) : nullptr, done, n);
        done += n;
    }
}

}  // namespace

void mem_read_block(uint16_t segment, uint16_t offset, void* destination, size_t count)
{
    auto* d = static_cast<uint8_t*>(destination);
    for_each_run(segment, offset, count, false, [&](uint32_t linear, const uint8_t* from, size_t at, size_t n) {
        if (from) std::memcpy(d + at, from, n);
        else
            for (size_t i = 0; i < n; ++i) d[at + i] = bus_detail::read_linear(linear + uint32_t(i));
    });
}

void mem_write_block(uint16_t segment, uint16_t offset, const void* source, size_t count)
{
    auto* s = static_cast<const uint8_t*>(source);
    for_each_run(segment, offset, count, true, [&](uint32_t linear, uint8_t* to, size_t at, size_t n) {
        if (to) {
            std::memmove(to, s + at, n);
            return;
        }
        const MemoryHandler* h = fast.regions[fast.paragraph_region[linear >> 4]].handler;
        if (h && h->write_block) h->write_block(h->context, linear, s + at, n);
        else
            for (size_t i = 0; i < n; ++i) bus_detail::write_linear(linear + uint32_t(i), s[at + i]);
    });
}

void mem_fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count)
{
    for_each_run(segment, offset, count, true, [&](uint32_t linear, uint8_t* to, size_t, size_t n) {
        if (to) std::memset(to, value, n);
        else
            for (size_t i = 0; i < n; ++i) bus_detail::write_linear(linear + uint32_t(i), value);
    });
}

uint8_t* zeroed_memory_allocate(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw MachineFault("out of host memory");
    return static_cast<uint8_t*>(p);
}

namespace {

bool all_zero(const uint8_t* bytes, size_t n)
{
    // Eight words at a time: a page that holds a picture differs in its first line.
    const auto* words = reinterpret_cast<const uint64_t*>(bytes);
    for (size_t i = 0; i < n / 8; i += 8) {
        uint64_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= words[i + k];
        if (any) return false;
    }
    return true;
}

}  // namespace

void zeroed_memory_clear(uint8_t* memory, size_t size)
{
    // Whole pages the process holds are cleared in place (those that still
    // read zero are left alone), so that the next mode's drawing finds them
    // without a page fault; the pages it does not hold (never touched, or
    // swapped out) go back to the kernel and read as zero again. Which pages
    // are held only picks the cheaper way: either way every byte reads zero.
    // The ragged ends are cleared by hand.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(memory), end = begin + size;
    const uintptr_t inner_begin = (begin + page - 1) & ~(page - 1), inner_end = end & ~(page - 1);
    if (inner_end <= inner_begin) {
        std::memset(memory, 0, size);
        return;
    }
    std::memset(memory, 0, inner_begin - begin);
    std::memset(reinterpret_cast<void*>(inner_end), 0, end - inner_end);
    std::vector<unsigned char> held((inner_end - inner_begin) / page);
    if (mincore(reinterpret_cast<void*>(inner_begin), inner_end - inner_begin, held.data()) != 0)
        std::fill(held.begin(), held.end(), 0);
    for (size_t i = 0; i < held.size();) {
        auto* at = reinterpret_cast<uint8_t*>(inner_begin + i * page);
        if (held[i] & 1) {
            if (!all_zero(at, page)) std::memset(at, 0, page);
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < held.size() && !(held[i + n] & 1)) ++n;
        if (madvise(at, n * page, MADV_DONTNEED) != 0) std::memset(at, 0, n * page);
        i += n;
    }
}

// ---------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------

namespace {

bool same_slot(const bus_detail::PortSlot& a, const bus_detail::PortSlot& b)
{
    return a.registers == b.registers && a.index == b.index && a.policy == b.policy;
}

// The slot holding a copy of `handler` (missing functions made open bus) with `registers`.
uint8_t port_slot_for(const PortHandler* handler, const PortRegisters& registers)
{
    Bus& b = bus();
    const bus_detail::PortSlot wanted = slot_of(
        {handler->in ? handler->in : open_bus_in, handler->out ? handler->out : open_bus_out, handler->context}, registers);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i < PORT_HANDLERS; ++i)
            if (b.port_sources[size_t(i)] == handler && same_slot(bus_detail::port_handlers[size_t(i)], wanted))
                return uint8_t(i);
        for (int i = 1; i < PORT_HANDLERS; ++i)
            if (!b.port_sources[size_t(i)]) {
                b.port_sources[size_t(i)] = handler;
                // The accesses the slot counted for its last device stay on the clock.
                fast.retired_port_accesses += bus_detail::port_handlers[size_t(i)].accesses;
                bus_detail::port_handlers[size_t(i)] = wanted;
                b.port_slots_taken = std::max(b.port_slots_taken, i + 1);
                return uint8_t(i);
            }
        // Full: forget the slots no port names any more.
        std::array<bool, PORT_HANDLERS> used{};
        for (uint16_t offset : fast.port_slot_offset) used[offset / sizeof(bus_detail::PortSlot)] = true;
        for (int i = 1; i < PORT_HANDLERS; ++i)
            if (!used[size_t(i)]) b.port_sources[size_t(i)] = nullptr;
    }
    throw MachineFault("the port bus has no room for another device");
}

void set_port_slot(uint16_t first, uint16_t count, uint8_t slot)
{
    bus().tables_changed = true;
    // The inline ports lie within 3C2h-3CFh.
    if (first <= 0x3CF && uint32_t(first) + count > 0x3C2) fast.vga_ports_inline = false;
    const auto offset = uint16_t(slot * sizeof(bus_detail::PortSlot));
    for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; ++p) fast.port_slot_offset[p] = offset;
}

}  // namespace

void claim_ports(uint16_t first, uint16_t count, const PortHandler* handler)
{
    set_port_slot(first, count, handler ? port_slot_for(handler, PortRegisters{nullptr, nullptr, nullptr}) : 0);
}

void claim_ports(uint16_t first, uint16_t count, const PortHandler* handler, const PortRegisters& registers)
{
    set_port_slot(first, count, handler ? port_slot_for(handler, registers) : 0);
}

void release_ports(uint16_t first, uint16_t count) { set_port_slot(first, count, 0); }

void serve_vga_ports_inline() { fast.vga_ports_inline = true; }

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

void set_interrupt_service(uint8_t number, InterruptService service)
{
    bus().tables_changed = true;
    fast.vectors[number] = service;
}

bool interrupt_vector_present(uint8_t number) { return fast.vectors[number] != nullptr; }

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

bool clock_is_virtual() { return bus().config.clock == ClockKind::virtual_time; }

uint64_t clock_microseconds()
{
    Bus& b = bus();
    if (b.config.clock == ClockKind::virtual_time) {
        uint64_t accesses = fast.retired_port_accesses + fast.inline_port_accesses;
        for (int i = 0; i < b.port_slots_taken; ++i) accesses += bus_detail::port_handlers[size_t(i)].accesses;
        return fast.waited_us + accesses * PORT_ACCESS_US;
    }
    auto elapsed = std::chrono::steady_clock::now() - b.real_start;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void clock_advance(uint64_t us)
{
    Bus& b = bus();
    if (b.config.clock == ClockKind::virtual_time) fast.waited_us += us;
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

int machine_run_program(int argc, char** argv, int (*program)(int, char**), bool command_line_tool)
{
    std::string error;
    MachineConfig config = machine_config_from_env(error, command_line_tool);
    if (!error.empty()) {
        std::fprintf(stderr, "pavo: %s\n", dos_shown_name(error.c_str()).c_str());
        return 2;
    }
    cleanup_install_signal_handlers();
    int status;
    try {
        machine_boot(config);
        status = program(argc, argv);
    } catch (const DosExit& e) {
        status = e.status;
    } catch (const MachineFault& e) {
        dos_stdout_finish_line();
        std::fflush(stdout);
        std::fprintf(stderr, "pavo: %s\n", dos_shown_name(e.what()).c_str());
        status = e.status;
    }
    // A run that ended through an exception leaves no temporary behind either.
    cleanup_remove_paths();
    // No decoder goes on past the run.
    photo_targa_forget_all();
    machine_program_ending();
    dos_stdout_finish_line();
    return status;
}

void machine_program_ending()
{
    std::fflush(stdout);
    script_dump_at_end();
}

void dos_exit(int status) { throw DosExit{status}; }

namespace {
void (*program_exit)() = nullptr;
void forget_program_exit(const MachineConfig&) { program_exit = nullptr; }
PAVO_DEVICE(0, "program exit", forget_program_exit);
}  // namespace

void dos_set_program_exit(void (*routine)()) { program_exit = routine; }

void dos_program_exit()
{
    // The routine may look at the keyboard on its way out, and a front end
    // may then ask again: the second time ends at once.
    if (void (*routine)() = program_exit) {
        program_exit = nullptr;
        routine();
    }
    dos_exit(0);
}
