// The adapter ROM and the expanded-memory manager of vision16_conflicts.h.
#include "platform/vision16_conflicts.h"

#include "platform/dos_exit.h"
#include "platform/machine.h"

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Puts an adapter ROM and an expanded-memory manager into the machine's memory map, from the
// configuration at boot or by direct calls. Both installers keep their bytes in one static state
// object and hand map_memory pointers into it. Reads of a ROM come back through rom_read, while a
// program finds the manager by its driver header, its interrupt vector and the answers of
// ems_service. A boot empties the state first, then installs the ROM, then the manager.
constexpr uint32_t VECTOR_PARAGRAPH = 0x190;

struct Rom {
    std::vector<uint8_t> bytes;
    uint32_t linear = 0;
    MemoryHandler handler{};
};

struct Conflicts {
    // Held by pointer because each handler and its context point into the Rom, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<Rom>> roms;
    uint16_t page_frame = 0;
    std::array<uint8_t, 16> vectors{};     // interrupt vectors 64h..67h
    std::array<uint8_t, 32> driver{};      // the manager's device header
};

Conflicts& conflicts()
{
    static Conflicts c;
    return c;
}

uint8_t rom_read(void* context, uint32_t linear)
{
    const Rom& rom = *static_cast<const Rom*>(context);
    // Unsigned, so an address below the ROM wraps to a huge offset and reads FFh, as does the
    // padding behind the last byte.
    uint32_t at = linear - rom.linear;
    return at < rom.bytes.size() ? rom.bytes[at] : 0xFF;
}

void rom_write(void*, uint32_t, uint8_t) {}

// Picks the function by AH and leaves the result code there, 0 for success; BX changes only for
// 41h.
void ems_service(Regs& regs)
{
    switch (regs.ah) {
    case 0x40:   // status
        regs.ah = 0;
        break;
    case 0x41:   // page frame segment
        regs.ah = 0;
        regs.bx = conflicts().page_frame;
        break;
    default:
        regs.ah = 0x84;   // function not defined
        break;
    }
}

void install(const MachineConfig& config)
{
    Conflicts& c = conflicts();
    c = Conflicts{};
    if (!config.board_rom_image.empty()) {
        std::ifstream file(config.board_rom_image, std::ios::binary);
        if (!file) throw MachineFault("cannot read the adapter ROM image " + config.board_rom_image);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        adapter_rom_install(config.board_rom_segment, image.data(), image.size());
    }
    if (config.ems_page_frame != 0) ems_install(config.ems_page_frame);
}

// After the board, so that a ROM placed over its window for a test wins.
PAVO_DEVICE(55, "adapter rom and expanded memory", install);

}  // namespace

void adapter_rom_install(uint16_t segment, const uint8_t* image, size_t size)
{
    auto rom = std::make_unique<Rom>();
    rom->bytes.assign(image, image + size);
    rom->linear = linear_address(segment, 0);
    rom->handler = MemoryHandler{rom_read, rom_write, rom.get()};
    // Rounded up to whole paragraphs: 1000 bytes map 1008, the last 8 of them reading FFh.
    uint32_t span = uint32_t((size + 15) & ~size_t(15));
    if (rom->linear + span > MEMORY_SIZE) span = MEMORY_SIZE - rom->linear;
    map_memory(rom->linear, span, &rom->handler);
    conflicts().roms.push_back(std::move(rom));
}

std::vector<uint8_t> adapter_rom_image(uint8_t blocks)
{
    std::vector<uint8_t> image(size_t(blocks) * 512);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
    // Zero blocks give an empty image, which has no room for the signature.
    if (image.size() >= 3) {
        image[0] = 0x55;
        image[1] = 0xAA;
        image[2] = blocks;
    }
    return image;
}

void ems_install(uint16_t page_frame)
{
    Conflicts& c = conflicts();
    c.page_frame = page_frame;
    static const char NAME[] = "EMMXXXX0";
    c.driver.fill(0);
    for (int i = 0; i < 8; ++i) c.driver[size_t(10 + i)] = uint8_t(NAME[i]);
    map_memory(linear_address(EMS_DRIVER_SEGMENT, 0), uint32_t(c.driver.size()), c.driver.data());
    // Vector 67h (at 0000:019Ch) is the last of the paragraph that holds
    // vectors 64h..67h: offset 0, then the segment, little-endian.
    c.vectors.fill(0);
    c.vectors[14] = uint8_t(EMS_DRIVER_SEGMENT & 0xFF);
    c.vectors[15] = uint8_t(EMS_DRIVER_SEGMENT >> 8);
    // Vectors 64h to 66h share these 16 bytes, so they become 0000:0000 along with the new 67h.
    map_memory(VECTOR_PARAGRAPH, 16, c.vectors.data());
    set_interrupt_service(0x67, ems_service);
}
