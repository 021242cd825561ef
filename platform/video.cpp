// The display adapters as one device of the machine: power-on state, the
// memory windows, and the views the front ends and tests take of them.
#include "platform/machine.h"
#include "platform/video_internal.h"

#include <algorithm>

namespace video_detail {

// Live to process exit, like the machine.
HerculesState* const hercules_state = new HerculesState{zeroed_memory_allocate(HERCULES_MEMORY_SIZE)};
// The flag has external linkage because the inline vga_present() in the header reads it;
// install_video gives it the configured value at power-on.
bool vga_installed = true;

}  // namespace video_detail

// Trivially destructible: it outlives everything that runs at exit.
VgaState bus_detail::vga_registers;
static_assert(std::is_trivially_destructible_v<VgaState>);

namespace {

using video_detail::hercules_state;
using video_detail::vga_installed;

void install_video(const MachineConfig& config)
{
    // Set first, since learn_modes() in install_video_bios() asks vga_present() whether the VGA's
    // modes exist on this machine.
    vga_installed = config.adapter == Adapter::colour;
    vga_reset_registers();
    hercules_reset();
    if (vga_installed) vga_install_ports();
    hercules_install_ports();
    hercules_update_memory_map();
    vga_update_memory_map();
    // This must run before the data area reset: it clears the palette save area, which the reset's
    // set_mode(0x03) would otherwise fill through a pointer left from an earlier run.
    install_video_bios();
    // The reset also sets the first mode, so it follows the register resets above: mode 7 on the
    // mono machine, else mode 3 with the Hercules card in text mode beside it.
    video_bios_reset_data_area(!vga_installed);
}

PAVO_DEVICE(10, "video", install_video);

// A display start that would run the page past the 32 KB window shows from 0.
uint32_t page_within(uint32_t start, uint32_t size)
{
    start &= 0x7FFF;
    // A page of 80 x 25 cells takes 4000 bytes: from 0x7000 it ends at 32672 and stays, from
    // 0x7800 it would end at 34720, past 32768, and shows from 0.
    return start + size <= 0x8000 ? start : 0;
}

}  // namespace


VisibleDisplay video_visible_display()
{
    // The BIOS mode byte decides, so a program that writes 7 there itself also switches the
    // visible display.
    if (!vga_installed || video_bios_mode() == 0x07) return VisibleDisplay::hercules;
    return VisibleDisplay::vga;
}

// The planes are interleaved, four bytes to an offset: plane 2 at offset 1 is byte 6. The masks
// keep the index within the first 256 KB.
uint8_t vga_plane_byte(int plane, uint32_t offset) { return vga().memory[(offset & 0xFFFF) * 4 + (plane & 3)]; }
std::span<const uint8_t> vga_memory() { return {vga().memory, VGA_MEMORY_SIZE}; }
// The window is the start of the same array the planes use, so text and planar writes overlay each
// other.
std::span<const uint8_t> vga_b800_window() { return {vga().memory, 0x8000}; }

std::array<uint8_t, 3> vga_dac_entry(int index)
{
    const uint8_t* p = &vga().dac[(index & 0xFF) * 3];
    return {p[0], p[1], p[2]};
}

uint8_t vga_dac_mask() { return vga().dac_mask; }
uint8_t vga_attribute_register(int index) { return vga().attribute[index & 0x1F]; }
uint8_t vga_sequencer_register(int index) { return vga().sequencer[index & 0xFF]; }
uint8_t vga_graphics_register(int index) { return vga().graphics[index & 0xFF]; }
uint8_t vga_crtc_register(int index) { return vga().crtc[index & 0xFF]; }
uint8_t vga_misc_output() { return vga().misc_output; }
uint8_t tseng_segment_register() { return vga().tseng_segment; }
uint32_t vga_read_window_base() { return vga().read_base; }
uint32_t vga_write_window_base() { return vga().write_base; }

const VideoModeInfo& vga_current_mode()
{
    // Stands in until a mode is set. Its layout is text but its columns and rows are 0, so a
    // caller must not divide by them.
    static const VideoModeInfo none{0xFF, VgaLayout::text, SvgaChip::none, 0, 0, 0, 0, 16, 0};
    return vga().mode ? *vga().mode : none;
}

std::span<const uint8_t> hercules_memory() { return {hercules_state->memory, HERCULES_MEMORY_SIZE}; }
uint8_t hercules_mode_control() { return hercules_state->mode_control; }
uint8_t hercules_config_switch() { return hercules_state->config; }
uint8_t hercules_crtc_register(int index) { return hercules_state->crtc[index & 0x1F]; }
bool hercules_graphics_on() { return (hercules_state->mode_control & 0x02) != 0; }
int hercules_display_page() { return (hercules_state->mode_control & 0x80) ? 1 : 0; }

namespace {

// The cells and cursor of a text page that starts at word `start` of `memory`.
void text_view(TextScreenView& view, const uint8_t* memory, uint32_t start, uint32_t cursor_location, int columns,
               int rows)
{
    const uint32_t cells = uint32_t(columns * rows);
    const uint32_t first = page_within(start * 2, cells * 2);
    view.columns = columns;
    view.rows = rows;
    view.cells = memory + first;
    // The cursor counts in cells from the page's first. With the page at byte 4096, location 2213
    // gives 2213 - 2048 = 165, row 2, column 5. A location before the page wraps to a huge
    // unsigned value, which fails the test against cells below; row and column mean something only
    // when that test passes.
    const uint32_t cursor = cursor_location - first / 2;
    view.cursor_row = int(cursor / uint32_t(columns));
    view.cursor_column = int(cursor % uint32_t(columns));
    view.cursor_visible = cursor < cells;
    view.char_height = 16;
}

}  // namespace

void hercules_text_view(TextScreenView& view)
{
    const HerculesState& h = *hercules_state;
    view = TextScreenView{};
    text_view(view, h.memory, uint32_t(h.crtc[0x0C]) << 8 | h.crtc[0x0D], uint32_t(h.crtc[0x0E]) << 8 | h.crtc[0x0F],
              80, 25);
    view.monochrome = true;
    view.blink_enabled = (h.mode_control & 0x20) != 0;
    // The MDA cell has 14 scan lines; the picture draws 16.
    const int s = h.crtc[0x0A] & 0x1F, e = h.crtc[0x0B] & 0x1F;
    // Bits 5-6 equal to 01 hide the cursor, the same test set_cursor_shape makes; a start line
    // below the end line hides it too.
    view.cursor_visible = view.cursor_visible && (h.crtc[0x0A] & 0x60) != 0x20 && s <= e;
    view.cursor_start = s * 16 / 14;
    view.cursor_end = std::min(15, (e + 1) * 16 / 14 - 1);
}

bool vga_text_view(TextScreenView& view)
{
    const VgaState& v = vga();
    view = TextScreenView{};
    // The null test also protects text_view, which divides by the mode's columns. On false the
    // view holds its defaults, with null cells.
    if (!v.mode || v.mode->layout != VgaLayout::text) return false;
    text_view(view, v.memory, uint32_t(v.crtc[0x0C]) << 8 | v.crtc[0x0D], uint32_t(v.crtc[0x0E]) << 8 | v.crtc[0x0F],
              v.mode->columns, v.mode->rows);
    view.blink_enabled = (v.attribute[0x10] & 0x08) != 0;
    const int s = v.crtc[0x0A] & 0x1F, e = v.crtc[0x0B] & 0x1F;
    // Bit 5 alone hides the cursor here; set_cursor_shape writes 0x20 and 0 for a hidden one,
    // which the s <= e test would let through.
    view.cursor_visible = view.cursor_visible && !(v.crtc[0x0A] & 0x20) && s <= e;
    view.cursor_start = s;
    view.cursor_end = std::min(e, 15);
    return true;
}

bool video_text_screen(TextScreenView& view)
{
    if (video_visible_display() == VisibleDisplay::hercules) {
        hercules_text_view(view);
        // Graphics, or the video switched off: no text to show.
        if (hercules_state->mode_control & 0x02) return false;
        view.cursor_visible = view.cursor_visible && (hercules_state->mode_control & 0x08);
        return true;
    }
    return vga_text_view(view);
}
