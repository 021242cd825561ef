// The state the display adapter files share: the VGA's registers and memory,
// the Hercules card's, and the few BIOS helpers the renderer and the graphics
// library use. Not for the program.
#pragma once

#include "platform/machine.h"
#include "platform/render.h"
#include "platform/video.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

struct HerculesState {
    // HERCULES_MEMORY_SIZE bytes that read as zero until drawn on (zeroed_memory_allocate).
    uint8_t* memory = nullptr;
    uint8_t crtc_index = 0;
    std::array<uint8_t, 32> crtc{};
    uint8_t mode_control = 0;
    uint8_t config = 0;
};

namespace video_detail {
extern HerculesState* const hercules_state;
}  // namespace video_detail

inline VgaState& vga() { return bus_detail::vga_registers; }
inline HerculesState& hercules() { return *video_detail::hercules_state; }

// The planar modes' four planes of one byte offset as a 32-bit word, plane p
// in byte p (the memory keeps them side by side in that order).
static_assert(std::endian::native == std::endian::little, "the plane words assume a little-endian host");
inline uint32_t vga_planes(const VgaState& v, uint32_t offset)
{
    uint32_t planes;
    std::memcpy(&planes, &v.memory[offset * 4], 4);
    return planes;
}
inline void vga_set_planes(VgaState& v, uint32_t offset, uint32_t planes) { std::memcpy(&v.memory[offset * 4], &planes, 4); }
// Byte p all ones where bit p of `bits` is set: a colour or plane mask spread over the planes.
inline uint32_t plane_bytes(uint8_t bits)
{
    static constexpr std::array<uint32_t, 16> SPREAD = [] {
        std::array<uint32_t, 16> t{};
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t p = 0; p < 4; ++p)
                if (i & (1u << p)) t[i] |= 0xFFu << (8 * p);
        return t;
    }();
    return SPREAD[bits & 15];
}
// The same byte in every plane.
inline uint32_t every_plane(uint8_t byte) { return byte * 0x01010101u; }

// Recomputes the window bases from the bank registers of the chip in force.
void vga_update_banks();
// Maps A000h and B800h as the graphics controller's memory map select says.
void vga_update_memory_map();
// Page 1 at B800h on the mono machine, when the config switch allows it.
void hercules_update_memory_map();

// The text page the card's CRT controller shows (whatever mode it is in).
void hercules_text_view(TextScreenView& view);
// False when the VGA is not in a text mode.
bool vga_text_view(TextScreenView& view);

void vga_install_ports();
// The port policies of the registers the bus serves itself, after an unlock.
void vga_set_register_policies();
void hercules_install_ports();
// Power-on state of the registers; display memory all zero.
void vga_reset_registers();
void hercules_reset();

// The BIOS's own mode sets (int 10h AH=00h, 6F05h) and the text mode of the Hercules card.
bool vga_set_mode(const VideoModeInfo& info, bool clear_memory);
void hercules_set_text_mode(bool clear_memory);
// `bytes` of text memory blank: every cell a space, light grey on black.
void blank_text_memory(uint8_t* memory, uint32_t bytes);
void install_video_bios();
void video_bios_reset_data_area(bool mono_machine);

// Pixels of the BIOS's current mode as its dot services see them; coordinates
// outside the mode are ignored (write) or read as 0.
void bios_plot(int x, int y, uint8_t colour);          // colour bit 7: XOR where the mode has it
void bios_plot_run(int x0, int x1, int y, uint8_t colour);   // bios_plot of dots x0 .. x1 - 1 of row y in turn
uint8_t bios_point(int x, int y);
// The graphics mode the BIOS believes in (from the data area), nullptr in text modes.
const VideoModeInfo* bios_graphics_mode();
// Draws one 8 x 8 character cell in a graphics mode: foreground `colour`, background 0
// (or XOR when colour bit 7 is set and the mode has XOR).
void bios_draw_glyph(int column, int row, uint8_t character, uint8_t colour);

// 200-line modes take the CGA monitor's colours, 350/480-line modes the EGA's 64.
void vga_load_dac_for(const VideoModeInfo& info);

// Forgets the loaded fonts, so that the next use reads them again (tests).
void cp437_fonts_forget();
// gzip member -> its data; false for anything it cannot decode.
bool gunzip(const std::vector<uint8_t>& file, std::vector<uint8_t>& out);
