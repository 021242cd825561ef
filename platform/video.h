// The display adapters of the emulated PC: a colour VGA with the Super VGA
// extensions of the Video7, Tseng and Paradise chips, and a Hercules
// graphics card beside it (or, with Adapter::mono, alone as the text display).
//
// Memory windows:
//   A000:0000-FFFF  VGA: four 64 KB planes, chain-4 (mode 13h), or a 64 KB
//                   bank of the Super VGA memory in the chips' 256-colour modes
//   B000:0000-7FFF  Hercules: mode 7 text, or 720 x 348 graphics page 0
//   B800:0000-7FFF  VGA: colour text and the CGA graphics modes 04h, 06h
//                   (mono machine: Hercules page 1 when the config switch allows it)
// Ports: VGA 3C0h-3CFh, 3D4h/3D5h, 3D8h-3DAh; Tseng segment 3CDh;
//        Hercules 3B4h/3B5h CRTC, 3B8h mode control, 3BAh status, 3BFh config.
// The video BIOS (int 10h) and the BIOS data area at 0040h come with them.
//
// The functions below are the adapters as the front ends and the tests see
// them; the program reaches the adapters only through ports, memory and int 10h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr uint32_t VGA_MEMORY_SIZE = 0x100000;        // 1 MB of display memory
constexpr uint32_t VGA_PLANE_SIZE = 0x10000;          // each of the four planes
constexpr uint32_t HERCULES_MEMORY_SIZE = 0x10000;    // two 32 KB pages

// Which monitor the PC is showing: the VGA's or the Hercules card's.
enum class VisibleDisplay { vga, hercules };
VisibleDisplay video_visible_display();

// The BIOS video mode as int 10h AH=0Fh reports it (the byte at 0040:0049).
uint8_t video_bios_mode();

// --- the VGA ---------------------------------------------------------------
namespace video_detail { extern bool vga_installed; }
inline bool vga_present() { return video_detail::vga_installed; }   // false on the mono machine
// Plane `plane` (0..3) byte at `offset` (wraps at 64 KB), as the planar modes store it.
uint8_t vga_plane_byte(int plane, uint32_t offset);
// Display memory as the chips address it in their 256-colour modes (linear,
// bank * 64 KB + window offset); also chain-4 mode 13h's bytes.
std::span<const uint8_t> vga_memory();
// Colour text and CGA graphics: the 32 KB the CPU sees at B800h.
std::span<const uint8_t> vga_b800_window();
std::array<uint8_t, 3> vga_dac_entry(int index);     // red, green, blue 0..63
uint8_t vga_dac_mask();
uint8_t vga_attribute_register(int index);            // 00h-0Fh palette, 10h-14h control
uint8_t vga_sequencer_register(int index);
uint8_t vga_graphics_register(int index);
uint8_t vga_crtc_register(int index);
uint8_t vga_misc_output();
uint8_t tseng_segment_register();                     // port 3CDh
// Base addresses of the 64 KB window in display memory for CPU reads and
// writes, as the bank registers of the active chip select them.
uint32_t vga_read_window_base();
uint32_t vga_write_window_base();

// The layout the VGA's current mode gives its memory.
enum class VgaLayout : uint8_t {
    text,      // character + attribute bytes at B800h
    cga4,      // 320 x 200 x 4, two interleaved 8 KB banks at B800h
    cga2,      // 640 x 200 x 2, likewise
    planar,    // 16 colours in four planes at A000h
    chain4,    // 320 x 200 x 256, mode 13h
    packed,    // Super VGA 256 colours, one byte a pixel, banked
};
enum class SvgaChip : uint8_t { none, video7, tseng, paradise };

struct VideoModeInfo {
    uint8_t mode;              // BIOS mode number (Video7: the 6F05h mode number)
    VgaLayout layout;
    SvgaChip chip;             // whose extended mode it is
    uint16_t width, height;    // pixels; text modes: the monitor's dots
    uint8_t columns, rows;     // text cells (graphics modes: cells of the font the BIOS draws with)
    uint8_t char_height;       // dots a text row: 8, 14 or 16
    uint16_t page_size;        // bytes of one display page (text), regeneration length
};
// The VGA's current mode (the last one the BIOS set on it).
const VideoModeInfo& vga_current_mode();
// The mode table entry for a BIOS mode number, nullptr when the VGA has none.
const VideoModeInfo* vga_mode_info(uint8_t mode);

// --- the Hercules card -------------------------------------------------------
std::span<const uint8_t> hercules_memory();           // 64 KB, page 0 at B000h
uint8_t hercules_mode_control();                      // port 3B8h as last written (after the config switch)
uint8_t hercules_config_switch();                     // port 3BFh
uint8_t hercules_crtc_register(int index);
bool hercules_graphics_on();                          // mode control bit 1
int hercules_display_page();                          // mode control bit 7

// --- the text screen, for front ends ------------------------------------------------
struct TextScreenView {
    int columns = 0, rows = 0;
    const uint8_t* cells = nullptr;    // character, attribute pairs, row after row
    int cursor_row = 0, cursor_column = 0;
    bool cursor_visible = false;
    int cursor_start = 0, cursor_end = 0;   // scan lines of the cell
    int char_height = 16;
    bool monochrome = false;           // the Hercules/MDA monitor
    bool blink_enabled = true;         // attribute bit 7 blinks (else bright background)
};
// The visible display's text screen; false when it shows graphics.
bool video_text_screen(TextScreenView& view);

// --- the palette save area ----------------------------------------------------
// The BIOS copies the 16 palette registers and the overscan register into
// this 17-byte area (the save pointer table's palette save area) whenever it
// sets them: mode set, AX=1000h, 1001h, 1002h. nullptr removes it.
void video_set_palette_save_area(uint8_t* area17);
