// The devices that can compete with the board's window: an adapter ROM and
// an expanded-memory manager, as a driver check and a ROM scan find them.
#include "machine_fixture.h"

#include "platform/dos_exit.h"
#include "platform/vision16_conflicts.h"

#include <filesystem>
#include <fstream>
#include <random>

TEST(Vision16Conflicts, RomImageFromTheConfiguration)
{
    // The generator is static so that a later call in the same process draws a new number and with
    // it a new file name.
    static std::mt19937_64 seed{std::random_device{}()};
    auto path = std::filesystem::temp_directory_path() / ("pavo_rom_" + std::to_string(seed()) + ".bin");
    std::vector<uint8_t> image = adapter_rom_image(64);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    MachineConfig config;
    config.board_rom_image = path.string();
    config.board_rom_segment = 0xD000;
    fresh_machine(config);
    // The file goes as soon as the boot returns, so the reads below depend on the bytes loaded
    // during fresh_machine.
    std::filesystem::remove(path);
    EXPECT_EQ(mem_read8(0xD000, 0), 0x55);
    EXPECT_EQ(mem_read8(0xD000, 1), 0xAA);
    EXPECT_EQ(mem_read8(0xD000, 2), 64);
    // The length byte counts 512-byte units: 64 of them make 32 KB, which puts the last byte at
    // 7FFFh.
    EXPECT_EQ(mem_read8(0xD000, 0x7FFF), image[0x7FFF]);
    mem_write8(0xD000, 0x100, uint8_t(~image[0x100]));   // a ROM keeps its bytes
    EXPECT_EQ(mem_read8(0xD000, 0x100), image[0x100]);

    config.board_rom_image = "/nonexistent/pavo/rom.bin";
    EXPECT_THROW(fresh_machine(config), MachineFault);
}

TEST(Vision16Conflicts, ExpandedMemoryManagerAnswersItsDriverCheck)
{
    MachineConfig config;
    fresh_machine(config);
    EXPECT_FALSE(interrupt_vector_present(0x67));

    config.ems_page_frame = 0xE000;
    fresh_machine(config);
    // Vector 67h lies at 0:019Ch, offset word first and segment word second.
    uint16_t offset = mem_read16(0, 0x67 * 4);
    uint16_t segment = mem_read16(0, 0x67 * 4 + 2);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(segment, EMS_DRIVER_SEGMENT);
    char name[9] = {};
    // A DOS device header has 10 bytes before its eight-character name. The ninth element of the
    // array stays zero and ends the string.
    for (int i = 0; i < 8; ++i) name[i] = char(mem_read8(segment, uint16_t(10 + i)));
    EXPECT_STREQ(name, "EMMXXXX0");
    Regs regs;
    regs.ah = 0x41;
    int86(0x67, regs);
    EXPECT_EQ(regs.ah, 0);
    EXPECT_EQ(regs.bx, 0xE000);
}
