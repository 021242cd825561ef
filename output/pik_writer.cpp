// PIK files: the mode, the colour registers and a copy of display memory.
//
// Modes 2 to 6 store the four EGA/VGA planes as memory-image blocks, each read
// through the graphics controller's read map select (3CEh index 04h). The
// block lengths are fixed per BIOS mode and run past the visible plane; the
// surplus memory goes into the file unchanged so a viewer can load the block
// back in one move. Modes 7 to 9 store the pixels through the Super VGA BIOS's
// read-dot service, because the three chips bank their memory differently.
#include "output/pik_writer.h"

#include "core/settings.h"
#include "core/services.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "input/picture_name.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/winlib.h"

#include <array>
#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t MEMORY_IMAGE_TAG = 0xFD;
constexpr uint16_t GC_INDEX = 0x3CE;
constexpr uint16_t GC_DATA = 0x3CF;
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;
constexpr uint16_t EGA_VGA_SEGMENT = 0xA000;
constexpr uint16_t CGA_SEGMENT = 0xB800;
constexpr uint16_t HERCULES_MODE_WORD = 0x0048;   // 'H'
constexpr unsigned CGA_BYTES = 0x4000;
constexpr int SVGA_MAX_WIDTH = 800;
constexpr unsigned CHUNK = 4096;

// Bytes per plane block by BIOS mode.
uint16_t plane_block_size(uint8_t bios_mode)
{
    switch (bios_mode) {
    case 0x0D: return 10000;
    case 0x0E: return 20000;
    case 0x10: return 33000;
    case 0x12: return 56000;
    default: return 64000;
    }
}

// Chip tag ORed into the BIOS mode of the Super VGA modes, by expanded_vga.
uint8_t chip_tag(Chip expanded_vga)
{
    switch (expanded_vga) {
    case Chip::VIDEO7: return 0x80;
    case Chip::TSENG: return 0xC0;
    case Chip::PARADISE: return 0x40;   // its modes 5Eh, 5Fh already have bit 6
    }
    return 0x00;
}

// The open PIK file; `short_write` turns true at the first write that fell short.
struct PikFile {
    int handle = -1;
    bool short_write = false;

    void put(const void* data, unsigned count)
    {
        if (short_write) return;
        if (dos_write(handle, data, count) != int(count)) short_write = true;
    }
    void put_byte(uint8_t b) { put(&b, 1); }
    void put_word(uint16_t w)
    {
        const uint8_t bytes[2] = {uint8_t(w), uint8_t(w >> 8)};
        put(bytes, 2);
    }
    void put_memory_image_tag(uint16_t segment)
    {
        const uint8_t tag[5] = {MEMORY_IMAGE_TAG, uint8_t(segment), uint8_t(segment >> 8), 0x00, 0x00};
        put(tag, 5);
    }
    // `count` bytes of display memory from segment:0000h.
    void put_display_memory(uint16_t segment, unsigned count)
    {
        std::array<uint8_t, CHUNK> buffer;
        for (unsigned done = 0; done < count && !short_write; done += CHUNK) {
            unsigned n = count - done < CHUNK ? count - done : CHUNK;
            mem_read_block(segment, uint16_t(done), buffer.data(), n);
            put(buffer.data(), n);
        }
    }
};

// The file cannot be created: tell, then leave through the orderly exit.
[[noreturn]] void cannot_create(const char* file_name)
{
    dos_printf("\nUnable to open save file [%s]\n", dos_shown_name(file_name).c_str());
    beep();
    win_wait_ticks(100);
    exit_program();
}

// A write fell short. The picture gives way to the message; the file
// begun is discarded, and whatever had its name before stays.
int16_t disk_full(PikFile& file)
{
    win_set_text_mode(win_colour_adapter() ? 3 : 7);
    dos_printf("Disk Full...............");
    win_key_read();
    dos_discard(file.handle);
    return -1;
}

// Never the picture being converted: that is refused like a file that
// cannot be created.
int open_pik(const char* file_name)
{
    if (names_picture(file_name)) return -1;
    return dos_create(file_name);
}

// Complete once the close has put the file under its name.
int16_t finish(PikFile& file) { return dos_close(file.handle) == 0 ? 0 : -1; }

}  // namespace

int16_t write_pik(const ConversionResult&, const char* file_name)
{
    if (current_mode().pik == PikLayout::DISPLAY_MEMORY) return write_pik_text_segment(file_name);
    return write_pik_planar(file_name);
}

int16_t write_pik_planar(const char* file_name)
{
    const uint8_t bios_mode = bios_get_video_mode();
    const uint16_t block = plane_block_size(bios_mode);
    const bool super_vga = current_mode().pik == PikLayout::SUPER_VGA_ROWS;

    PikFile file;
    file.handle = open_pik(file_name);
    if (file.handle < 0) cannot_create(file_name);

    if (super_vga) {
        file.put_byte(uint8_t(bios_mode | chip_tag(settings.expanded_vga)));
        file.put_byte(0x00);
    } else {
        file.put_word(bios_mode);
    }
    const auto& registers = current_mode().palette == PaletteKind::VGA_16 ? identity_palette : ega_palette_registers;
    file.put(std::data(registers), 17);
    file.put(std::data(dac_table), 768);

    if (!super_vga) {
        for (uint8_t plane = 0; plane < 4; ++plane) {
            port_out(GC_INDEX, GC_READ_MAP_SELECT);
            port_out(GC_DATA, plane);
            file.put_memory_image_tag(EGA_VGA_SEGMENT);
            file.put_word(block);
            file.put_display_memory(EGA_VGA_SEGMENT, block);
            if (file.short_write) return disk_full(file);
        }
        port_out(GC_INDEX, GC_READ_MAP_SELECT);
        port_out(GC_DATA, 0);
    } else {
        // W x H of the mode: 640 x 400, 640 x 480 or 800 x 600.
        const int width = screen_max_x + 1 < SVGA_MAX_WIDTH ? screen_max_x + 1 : SVGA_MAX_WIDTH;
        const int height = screen_max_y + 1;
        std::array<uint8_t, SVGA_MAX_WIDTH> row;
        for (int y = 0; y < height; ++y) {
            read_dot_row(int16_t(y), width, row.data());
            file.put(row.data(), unsigned(width));
            if (file.short_write) return disk_full(file);
        }
    }
    if (file.short_write) return disk_full(file);

    beep();
    return finish(file);
}

int16_t write_pik_text_segment(const char* file_name)
{
    const bool hercules = current_mode().entry == ModeEntry::HERCULES;
    const uint16_t mode_word = hercules ? HERCULES_MODE_WORD : bios_get_video_mode();
    const uint16_t segment = hercules ? HERCULES_SEGMENT : CGA_SEGMENT;
    const unsigned count = hercules ? HERCULES_PAGE_BYTES : CGA_BYTES;

    PikFile file;
    file.handle = open_pik(file_name);
    // Same answer as the planar writer: nothing can be saved, so say so and leave.
    if (file.handle < 0) cannot_create(file_name);

    file.put_word(mode_word);
    file.put_memory_image_tag(segment);
    file.put_word(uint16_t(count));
    file.put_display_memory(segment, count);
    if (file.short_write) return disk_full(file);

    const int16_t result = finish(file);
    beep();
    return result;
}
