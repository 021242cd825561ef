// The video BIOS, int 10h, with the Video7, Tseng and Paradise chip BIOS
// extensions, and the video part of the BIOS data area at 0040h.
//
// Data area bytes the video BIOS keeps (0040:xxxx):
//   10h  equipment word, bits 4-5: 10b 80 x 25 colour, 11b monochrome
//   49h  video mode            4Ah  columns (word)       4Ch  regeneration length (word)
//   4Eh  page start (word)     50h  cursor of pages 0-7 (column, row)
//   60h  cursor shape (end line, start line)             62h  active page
//   63h  CRT controller port (word)   65h  mode control (3x8h)   66h  colour select (3x9h)
//   84h  rows - 1              85h  character height (word)
//   87h-89h EGA/VGA state and switches
// The BIOS trusts these: a program that writes the mode byte itself (as the
// Hercules set-up does) makes AH=0Fh report its value.
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/video_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

std::array<uint8_t, 256> data_area{};      // 0040:0000-00FF
uint8_t* palette_save_area = nullptr;

// Mode 7: the monochrome text screen of the Hercules card.
constexpr VideoModeInfo MONO_TEXT{0x07, VgaLayout::text, SvgaChip::none, 720, 350, 80, 25, 14, 0x1000};

uint16_t bda16(int offset) { return uint16_t(data_area[offset] | data_area[offset + 1] << 8); }
void set_bda16(int offset, uint16_t value)
{
    data_area[offset] = uint8_t(value);
    data_area[offset + 1] = uint8_t(value >> 8);
}

bool mono_machine() { return !vga_present(); }

// The mode each mode byte names on this machine (nullptr: none the BIOS
// knows), made at boot: the dot services ask for the mode at every dot.
std::array<const VideoModeInfo*, 256> modes_by_number{};

void learn_modes()
{
    for (int mode = 0; mode < 256; ++mode)
        modes_by_number[size_t(mode)] = mode == 0x07 ? &MONO_TEXT : mono_machine() ? nullptr : vga_mode_info(uint8_t(mode));
}

// The mode the BIOS believes in, or nullptr when its mode byte names none it knows.
inline const VideoModeInfo* bios_mode() { return modes_by_number[data_area[0x49]]; }

inline const VideoModeInfo* graphics_mode()
{
    const VideoModeInfo* m = bios_mode();
    return (m && m->layout != VgaLayout::text) ? m : nullptr;
}

bool in_text_mode()
{
    const VideoModeInfo* m = bios_mode();
    return m && m->layout == VgaLayout::text;
}

// The text memory of the BIOS's mode: the Hercules card's for mode 7, the VGA's otherwise.
uint8_t* text_memory(uint32_t& size)
{
    if (data_area[0x49] == 0x07) {
        size = 0x8000;
        return hercules().memory;
    }
    size = 0x8000;
    return vga().memory;
}

int columns() { return std::max<int>(1, data_area[0x4A]); }
int rows() { return data_area[0x84] + 1; }
// Dots a character row; in graphics modes the font the BIOS draws text with
// (the BIOS has fonts of 8, 14 and 16 lines).
int char_height()
{
    const int h = bda16(0x85);
    return h >= 16 ? 16 : h >= 14 ? 14 : 8;
}

uint32_t page_start(int page) { return uint32_t(page & 7) * bda16(0x4C); }

uint8_t* cell(int page, int row, int column)
{
    uint32_t size;
    uint8_t* memory = text_memory(size);
    uint32_t at = (page_start(page) + uint32_t(row * columns() + column) * 2) & (size - 2);
    return memory + at;
}

void cursor_of(int page, int& row, int& column)
{
    column = data_area[0x50 + (page & 7) * 2];
    row = data_area[0x51 + (page & 7) * 2];
}

// The CRT controller's cursor location follows the active page's cursor.
void update_hardware_cursor()
{
    int page = data_area[0x62] & 7, row, column;
    cursor_of(page, row, column);
    uint16_t location = uint16_t(page_start(page) / 2 + row * columns() + column);
    if (data_area[0x49] == 0x07) {
        hercules().crtc[0x0E] = uint8_t(location >> 8);
        hercules().crtc[0x0F] = uint8_t(location);
    } else if (vga_present()) {
        vga().crtc[0x0E] = uint8_t(location >> 8);
        vga().crtc[0x0F] = uint8_t(location);
    }
}

void set_cursor(int page, int row, int column)
{
    data_area[0x50 + (page & 7) * 2] = uint8_t(column);
    data_area[0x51 + (page & 7) * 2] = uint8_t(row);
    if ((page & 7) == (data_area[0x62] & 7)) update_hardware_cursor();
}

void set_cursor_shape(uint8_t start, uint8_t end)
{
    data_area[0x60] = end;
    data_area[0x61] = start;
    bool hidden = (start & 0x60) == 0x20;
    if (data_area[0x49] == 0x07) {
        HerculesState& h = hercules();
        h.crtc[0x0A] = start;
        h.crtc[0x0B] = end;
        return;
    }
    if (!vga_present()) return;
    VgaState& v = vga();
    if (hidden) {
        v.crtc[0x0A] = 0x20;
        v.crtc[0x0B] = 0x00;
        return;
    }
    int s = start & 0x1F, e = end & 0x1F;
    // Cursor emulation: CGA shapes (lines 0-7) are scaled to the 16-line cell.
    if (s <= 7 && e <= 7 && data_area[0x85] == 16) {
        if (s >= 6 && e >= 6) s += 7, e += 7;
        else s *= 2, e = e * 2 + 1;
    }
    v.crtc[0x0A] = uint8_t(s);
    v.crtc[0x0B] = uint8_t(e);
}

void copy_palette_to_save_area()
{
    if (!palette_save_area || !vga_present()) return;
    std::memcpy(palette_save_area, vga().attribute.data(), 16);
    palette_save_area[16] = vga().attribute[0x11];
}

void set_equipment_display(bool mono)
{
    uint16_t equipment = bda16(0x10);
    equipment = uint16_t((equipment & ~0x30) | (mono ? 0x30 : 0x20));
    set_bda16(0x10, equipment);
}

void fill_data_area_for(const VideoModeInfo& info, bool mono)
{
    data_area[0x49] = info.mode;
    set_bda16(0x4A, info.columns);
    set_bda16(0x4C, info.page_size);
    set_bda16(0x4E, 0);
    std::fill(data_area.begin() + 0x50, data_area.begin() + 0x60, 0);
    data_area[0x62] = 0;
    set_bda16(0x63, mono ? 0x3B4 : 0x3D4);
    data_area[0x65] = mono ? 0x29 : vga().cga_mode_control;
    data_area[0x66] = mono ? 0x00 : vga().cga_colour_select;
    data_area[0x84] = uint8_t(info.rows - 1);
    set_bda16(0x85, info.char_height);
    data_area[0x87] = mono ? 0x62 : 0x60;
    data_area[0x88] = 0xF9;
    data_area[0x89] = 0x51;
    set_equipment_display(mono);
    if (mono) set_cursor_shape(0x0B, 0x0C);
    else set_cursor_shape(0x06, 0x07);
    update_hardware_cursor();
}

void set_mono_text(bool clear)
{
    hercules_set_text_mode(clear);
    fill_data_area_for(MONO_TEXT, true);
}

bool is_text_mode_number(uint8_t mode) { return mode <= 0x03 || mode == 0x07; }

void set_mode(uint8_t al)
{
    uint8_t mode = al & 0x7F;
    bool clear = !(al & 0x80);
    if (mono_machine()) {
        // A monochrome adapter knows one mode: every text mode request becomes mode 7.
        if (is_text_mode_number(mode)) set_mono_text(clear);
        return;
    }
    if (mode == 0x07) {
        set_mono_text(clear);
        return;
    }
    const VideoModeInfo* info = vga_mode_info(mode);
    if (!info || info->chip == SvgaChip::video7) return;   // Video7 modes come through AX=6F05h
    vga_set_mode(*info, clear);
    fill_data_area_for(*info, false);
    copy_palette_to_save_area();
}

// --- text output ---------------------------------------------------------

void scroll(bool up, int lines, uint8_t fill, int row0, int col0, int row1, int col1)
{
    const VideoModeInfo* m = bios_mode();
    if (!m) return;
    row1 = std::min(row1, rows() - 1);
    col1 = std::min(col1, columns() - 1);
    row0 = std::max(row0, 0);
    col0 = std::max(col0, 0);
    if (row0 > row1 || col0 > col1) return;
    int height = row1 - row0 + 1;
    if (lines <= 0 || lines > height) lines = height;
    const int page = data_area[0x62];
    const bool text = m->layout == VgaLayout::text;
    const int h = char_height();
    auto move_row = [&](int to, int from) {
        if (text) {
            std::memmove(cell(page, to, col0), cell(page, from, col0), size_t(col1 - col0 + 1) * 2);
            return;
        }
        for (int y = 0; y < h; ++y)
            for (int x = col0 * 8; x < (col1 + 1) * 8; ++x) bios_plot(x, to * h + y, bios_point(x, from * h + y));
    };
    auto clear_row = [&](int r) {
        if (text) {
            for (int c = col0; c <= col1; ++c) {
                uint8_t* p = cell(page, r, c);
                p[0] = ' ';
                p[1] = fill;
            }
            return;
        }
        for (int y = 0; y < h; ++y) bios_plot_run(col0 * 8, (col1 + 1) * 8, r * h + y, fill);
    };
    if (up) {
        for (int r = row0; r + lines <= row1; ++r) move_row(r, r + lines);
        for (int r = row1 - lines + 1; r <= row1; ++r) clear_row(r);
    } else {
        for (int r = row1; r - lines >= row0; --r) move_row(r, r - lines);
        for (int r = row0; r < row0 + lines; ++r) clear_row(r);
    }
}

void write_character(int page, uint8_t character, uint8_t attribute, int count, bool with_attribute)
{
    const VideoModeInfo* m = bios_mode();
    if (!m) return;
    int row, column;
    cursor_of(page, row, column);
    const int cells = columns() * rows();
    count = std::clamp(count, 0, cells);
    for (int i = 0; i < count; ++i) {
        int at = row * columns() + column + i;
        if (at >= cells) break;
        int r = at / columns(), c = at % columns();
        if (m->layout == VgaLayout::text) {
            uint8_t* p = cell(page, r, c);
            p[0] = character;
            if (with_attribute) p[1] = attribute;
        } else {
            bios_draw_glyph(c, r, character, attribute);
        }
    }
}

void teletype(uint8_t character, uint8_t colour)
{
    const VideoModeInfo* m = bios_mode();
    if (!m) return;
    const int page = data_area[0x62];
    int row, column;
    cursor_of(page, row, column);
    switch (character) {
    case 0x07: break;                        // bell: the speaker is not the video BIOS's
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0A: ++row; break;
    case 0x0D: column = 0; break;
    default:
        if (m->layout == VgaLayout::text) cell(page, row, column)[0] = character;
        else bios_draw_glyph(column, row, character, colour);
        if (++column >= columns()) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= rows()) {
        row = rows() - 1;
        // Text scrolls in the colours of the cell at the cursor, graphics with colour 0.
        uint8_t fill = m->layout == VgaLayout::text ? cell(page, row, column)[1] : 0;
        scroll(true, 1, fill, 0, 0, rows() - 1, columns() - 1);
    }
    set_cursor(page, row, column);
}

// --- palette services -------------------------------------------------------

void palette_services(Regs& r)
{
    if (!vga_present()) return;
    VgaState& v = vga();
    auto* buffer = static_cast<uint8_t*>(r.buffer);
    switch (r.al) {
    case 0x00:
        if (r.bl <= 0x14) v.attribute[r.bl] = r.bh;
        copy_palette_to_save_area();
        break;
    case 0x01:
        v.attribute[0x11] = r.bh;
        copy_palette_to_save_area();
        break;
    case 0x02:
        if (!buffer) break;
        std::memcpy(v.attribute.data(), buffer, 16);
        v.attribute[0x11] = buffer[16];
        copy_palette_to_save_area();
        break;
    case 0x03:
        if (r.bl) v.attribute[0x10] |= 0x08;
        else v.attribute[0x10] &= uint8_t(~0x08);
        break;
    case 0x07:
        if (r.bl <= 0x14) r.bh = v.attribute[r.bl];
        break;
    case 0x08: r.bh = v.attribute[0x11]; break;
    case 0x09:
        if (!buffer) break;
        std::memcpy(buffer, v.attribute.data(), 16);
        buffer[16] = v.attribute[0x11];
        break;
    case 0x10:
        v.dac[(r.bx & 0xFF) * 3] = r.dh & 0x3F;
        v.dac[(r.bx & 0xFF) * 3 + 1] = r.ch & 0x3F;
        v.dac[(r.bx & 0xFF) * 3 + 2] = r.cl & 0x3F;
        break;
    case 0x12:
        if (!buffer) break;
        for (int i = 0; i < std::min<int>(r.cx, 256); ++i)
            for (int c = 0; c < 3; ++c) v.dac[((r.bx + i) & 0xFF) * 3 + c] = buffer[i * 3 + c] & 0x3F;
        break;
    case 0x15:
        r.dh = v.dac[r.bl * 3];
        r.ch = v.dac[r.bl * 3 + 1];
        r.cl = v.dac[r.bl * 3 + 2];
        break;
    case 0x17:
        if (!buffer) break;
        for (int i = 0; i < std::min<int>(r.cx, 256); ++i)
            for (int c = 0; c < 3; ++c) buffer[i * 3 + c] = v.dac[((r.bx + i) & 0xFF) * 3 + c];
        break;
    default: break;
    }
}

// AH=0Bh: the CGA colour services, as a VGA BIOS maps them onto the attribute palette.
void cga_colour_services(Regs& r)
{
    if (!vga_present() || data_area[0x49] == 0x07) return;
    VgaState& v = vga();
    if (r.bh == 0) {
        uint8_t colour = uint8_t((r.bl & 0x07) | ((r.bl & 0x08) << 1));
        const VideoModeInfo* m = bios_mode();
        if (m && m->layout != VgaLayout::text) v.attribute[0] = colour;
        v.attribute[0x11] = colour;
        data_area[0x66] = uint8_t((data_area[0x66] & 0xE0) | (r.bl & 0x1F));
    } else if (r.bh == 1) {
        uint8_t intensity = v.attribute[1] & 0x10;
        for (int i = 1; i < 4; ++i) v.attribute[i] = uint8_t(intensity | (i * 2 + (r.bl & 1)));
        data_area[0x66] = uint8_t((data_area[0x66] & ~0x20) | ((r.bl & 1) << 5));
    }
    copy_palette_to_save_area();
}

void video7_services(Regs& r)
{
    switch (r.al) {
    case 0x00: r.bx = 0x5637; break;         // installation check: "V7"
    case 0x04:
        r.al = data_area[0x49];
        r.bl = data_area[0x49];
        break;
    case 0x05: {
        if (mono_machine()) break;
        if (r.bl < 0x14) {
            set_mode(r.bl);
            break;
        }
        const VideoModeInfo* info = vga_mode_info(r.bl);
        if (!info || info->chip != SvgaChip::video7) break;
        vga_set_mode(*info, true);
        fill_data_area_for(*info, false);
        copy_palette_to_save_area();
        break;
    }
    default: break;
    }
}

// --- the dot services -------------------------------------------------------

// The display-memory byte `byte` of CGA row y: rows of 80 bytes, the even
// ones from 0 and the odd ones from 2000h.
[[gnu::always_inline]] inline uint32_t cga_byte(int y, int byte)
{
    return uint32_t((y & 1) << 13) + uint32_t(y >> 1) * 80 + uint32_t(byte);
}

// The byte of each plane that holds dot (x, y): a row is width / 8 bytes.
[[gnu::always_inline]] inline uint32_t planar_byte(const VideoModeInfo& m, int x, int y)
{
    return uint32_t(y) * (m.width / 8) + uint32_t(x >> 3);
}

// The place of dot (x, y) where a byte is a dot: it wraps at the end of display memory.
[[gnu::always_inline]] inline uint32_t dot_place(const VideoModeInfo& m, int x, int y)
{
    return (uint32_t(y) * m.width + uint32_t(x)) & (VGA_MEMORY_SIZE - 1);
}

[[gnu::always_inline]] inline void plot(int x, int y, uint8_t colour)
{
    const VideoModeInfo* m = graphics_mode();
    if (!m || x < 0 || y < 0 || x >= m->width || y >= m->height) return;
    VgaState& v = vga();
    const bool exclusive_or = (colour & 0x80) != 0;
    switch (m->layout) {
    case VgaLayout::cga4: {
        uint8_t& b = v.memory[cga_byte(y, x >> 2)];
        int shift = (3 - (x & 3)) * 2;
        uint8_t bits = uint8_t((colour & 3) << shift);
        b = exclusive_or ? uint8_t(b ^ bits) : uint8_t((b & ~(3 << shift)) | bits);
        break;
    }
    case VgaLayout::cga2: {
        uint8_t& b = v.memory[cga_byte(y, x >> 3)];
        int shift = 7 - (x & 7);
        uint8_t bits = uint8_t((colour & 1) << shift);
        b = exclusive_or ? uint8_t(b ^ bits) : uint8_t((b & ~(1 << shift)) | bits);
        break;
    }
    case VgaLayout::planar: {
        const uint32_t offset = planar_byte(*m, x, y);
        const uint32_t bit = every_plane(uint8_t(0x80 >> (x & 7)));
        const uint32_t on = plane_bytes(colour) & bit;
        const uint32_t planes = vga_planes(v, offset);
        vga_set_planes(v, offset, exclusive_or ? planes ^ on : (planes & ~bit) | on);
        break;
    }
    case VgaLayout::chain4:
    case VgaLayout::packed:
        // The chip BIOS works out the bank itself: the pixel's place in display memory.
        v.memory[dot_place(*m, x, y)] = colour;
        break;
    case VgaLayout::text: break;
    }
}

[[gnu::always_inline]] inline uint8_t point(int x, int y)
{
    const VideoModeInfo* m = graphics_mode();
    if (!m || x < 0 || y < 0 || x >= m->width || y >= m->height) return 0;
    const VgaState& v = vga();
    switch (m->layout) {
    case VgaLayout::cga4:
        return (v.memory[cga_byte(y, x >> 2)] >> ((3 - (x & 3)) * 2)) & 3;
    case VgaLayout::cga2:
        return (v.memory[cga_byte(y, x >> 3)] >> (7 - (x & 7))) & 1;
    case VgaLayout::planar: {
        // Bit 7 - x mod 8 of each plane, gathered into bits 0-3.
        const uint32_t planes = vga_planes(v, planar_byte(*m, x, y)) >> (7 - (x & 7));
        return uint8_t((planes & 1) | (planes >> 7 & 2) | (planes >> 14 & 4) | (planes >> 21 & 8));
    }
    case VgaLayout::chain4:
    case VgaLayout::packed:
        return v.memory[dot_place(*m, x, y)];
    case VgaLayout::text: break;
    }
    return 0;
}

// The four planes' bits of dot k of a planar byte in colour c (plane p in byte p).
constexpr auto DOT_PLANE_BITS = [] {
    std::array<std::array<uint32_t, 16>, 8> t{};
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned c = 0; c < 16; ++c)
            for (unsigned p = 0; p < 4; ++p)
                if (c & (1u << p)) t[k][c] |= (0x80u >> k) << (8 * p);
    return t;
}();

// The dot services first, each a function of its own: the program writes and
// reads whole pictures through them, one call a pixel, and a dot then costs
// no more than its own work.
[[gnu::noinline]] void write_dot_service(Regs& r) { plot(r.cx, r.dx, r.al); }
[[gnu::noinline]] void read_dot_service(Regs& r) { r.al = point(r.cx, r.dx); }
[[gnu::noinline]] void other_video_services(Regs& r);

void video_bios(Regs& r)
{
    if (r.ah == 0x0C) write_dot_service(r);
    else if (r.ah == 0x0D) read_dot_service(r);
    else other_video_services(r);
}

}  // namespace

namespace {

// DOTS_OF_BITS[b] holds bit 7 - k of b in its byte k: the eight one-bit dots
// of a byte of a two-colour row or of one plane, leftmost first.
constexpr std::array<uint64_t, 256> DOTS_OF_BITS = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) t[size_t(b)] |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
    return t;
}();

// The dots of the display-memory byte at `at`, one to eight of them, in
// out[0 ..]; the byte's dots per byte for the layout. A planar byte's four
// planes give bits 0-3 of each dot.
inline void dots_of_byte(const VgaState& v, VgaLayout layout, uint32_t at, uint8_t* out)
{
    uint64_t dots = 0;
    int n = 8;
    if (layout == VgaLayout::planar) {
        const uint32_t planes = vga_planes(v, at);
        for (int plane = 0; plane < 4; ++plane) dots |= DOTS_OF_BITS[(planes >> (8 * plane)) & 0xFF] << plane;
    } else if (layout == VgaLayout::cga2) {
        dots = DOTS_OF_BITS[v.memory[at]];
    } else {   // cga4: two bits a dot
        const uint8_t b = v.memory[at];
        for (int k = 0; k < 4; ++k) dots |= uint64_t((b >> (6 - 2 * k)) & 3) << (8 * k);
        n = 4;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (n == 8)
            std::memcpy(out, &dots, 8);
        else
            std::memcpy(out, &dots, 4);
    } else {
        for (int k = 0; k < n; ++k) out[k] = uint8_t(dots >> (8 * k));
    }
}

}  // namespace

void bios_read_dot_row(uint16_t x, uint16_t y, int count, uint8_t* out)
{
    if (interrupt_service(0x10) != video_bios) {   // someone else's int 10h sees every call
        for (int i = 0; i < count; ++i) out[i] = bios_read_dot(uint16_t(x + i), y);
        return;
    }
    const VideoModeInfo* m = graphics_mode();
    if (!m || y >= m->height || m->layout == VgaLayout::text) {
        for (int i = 0; i < count; ++i) out[i] = point(uint16_t(x + i), y);
        return;
    }
    // The row in pieces of what reads at once: a row of display memory in
    // the byte-a-dot layouts, a byte of 4 or 8 dots in the others (whose
    // widths are whole bytes). A piece that starts inside a byte reads dot
    // by dot; dots past the mode's width read 0, up to where x + i wraps.
    const VgaState& v = vga();
    const bool byte_a_dot = m->layout == VgaLayout::chain4 || m->layout == VgaLayout::packed;
    const int per_byte = m->layout == VgaLayout::cga4 ? 4 : 8;
    for (int i = 0; i < count;) {
        const uint16_t at = uint16_t(x + i);
        if (at >= m->width) {
            const int zeros = std::min(count - i, 0x10000 - at);
            std::fill_n(out + i, zeros, uint8_t(0));
            i += zeros;
        } else if (byte_a_dot) {
            // The place of a dot wraps at the end of display memory.
            const uint32_t place = dot_place(*m, at, y);
            const int n = int(std::min<uint32_t>({uint32_t(count - i), uint32_t(m->width - at), VGA_MEMORY_SIZE - place}));
            std::memcpy(out + i, v.memory + place, size_t(n));
            i += n;
        } else if (at % per_byte == 0 && count - i >= per_byte && at + per_byte <= m->width) {
            dots_of_byte(v, m->layout, m->layout == VgaLayout::planar ? planar_byte(*m, at, y) : cga_byte(y, at / per_byte), out + i);
            i += per_byte;
        } else {
            out[i++] = point(at, y);
        }
    }
}

void bios_write_dot_row(uint16_t x, uint16_t y, int count, const uint8_t* colours)
{
    if (interrupt_service(0x10) != video_bios) {   // someone else's int 10h sees every call
        for (int i = 0; i < count; ++i) bios_write_dot(uint16_t(x + i), y, colours[i]);
        return;
    }
    const VideoModeInfo* m = graphics_mode();
    const bool planar = m && m->layout == VgaLayout::planar;
    const bool cga = m && (m->layout == VgaLayout::cga4 || m->layout == VgaLayout::cga2);
    if (!(planar || cga) || y >= m->height) {
        for (int i = 0; i < count; ++i) plot(uint16_t(x + i), y, colours[i]);
        return;
    }
    // The dots that share a byte (eight a byte of each plane, four or eight
    // in the CGA modes) go into it in one step: each dot sets only its own
    // bits, so the byte ends as dot after dot leaves it. An XOR dot (colour
    // bit 7) and a dot past the row's end go on their own.
    VgaState& v = vga();
    const int per_byte = m->layout == VgaLayout::cga4 ? 4 : 8;
    const int bits = 8 / per_byte;   // of a dot in a CGA byte
    for (int i = 0; i < count;) {
        const int at = uint16_t(x + i);
        if (at >= m->width || (colours[i] & 0x80)) {
            plot(at, y, colours[i]);
            ++i;
            continue;
        }
        // A mode's width is whole bytes: the byte's dots from at on are all on the row.
        const int first = at % per_byte, room = std::min(per_byte - first, count - i);
        if (planar && room == 8) {
            uint64_t eight;
            std::memcpy(&eight, colours + i, 8);
            if ((eight & 0x8080808080808080u) == 0) {
                // All eight dots of the byte, none XOR: the planes are theirs alone.
                uint32_t planes = 0;
                for (int k = 0; k < 8; ++k) planes |= DOT_PLANE_BITS[size_t(k)][colours[i + k] & 15];
                vga_set_planes(v, planar_byte(*m, at, y), planes);
                i += 8;
                continue;
            }
        }
        int n = 0;
        while (n < room && !(colours[i + n] & 0x80)) ++n;
        if (planar) {
            const uint32_t offset = planar_byte(*m, at, y);
            uint32_t set = 0;
            for (int k = 0; k < n; ++k) set |= DOT_PLANE_BITS[size_t(first + k)][colours[i + k] & 15];
            const uint32_t cleared = every_plane(uint8_t((0xFF >> first) & ~(0xFF >> (first + n))));
            vga_set_planes(v, offset, (vga_planes(v, offset) & ~cleared) | set);
        } else {
            uint8_t& b = v.memory[cga_byte(y, at / per_byte)];
            const unsigned dot_mask = (1u << bits) - 1;
            unsigned set = 0, cleared = 0;
            for (int k = 0; k < n; ++k) {
                const int shift = (per_byte - 1 - (first + k)) * bits;
                set |= (colours[i + k] & dot_mask) << shift;
                cleared |= dot_mask << shift;
            }
            b = uint8_t((b & ~cleared) | set);
        }
        i += n;
    }
}

namespace {

void other_video_services(Regs& r)
{
    switch (r.ah) {
    case 0x00: set_mode(r.al); break;
    case 0x01: set_cursor_shape(r.ch, r.cl); break;
    case 0x02: set_cursor(r.bh, r.dh, r.dl); break;
    case 0x03: {
        int row, column;
        cursor_of(r.bh, row, column);
        r.dh = uint8_t(row);
        r.dl = uint8_t(column);
        r.cx = bda16(0x60);
        r.ch = data_area[0x61];
        r.cl = data_area[0x60];
        break;
    }
    case 0x05: {
        const VideoModeInfo* m = bios_mode();
        if (!m || m->layout != VgaLayout::text) break;
        int pages = m == &MONO_TEXT ? 1 : int(0x8000 / std::max<uint16_t>(m->page_size, 1));
        if (r.al >= pages) break;
        data_area[0x62] = r.al;
        set_bda16(0x4E, uint16_t(page_start(r.al)));
        uint16_t start = uint16_t(page_start(r.al) / 2);
        if (m == &MONO_TEXT) {
            hercules().crtc[0x0C] = uint8_t(start >> 8);
            hercules().crtc[0x0D] = uint8_t(start);
        } else {
            vga().crtc[0x0C] = uint8_t(start >> 8);
            vga().crtc[0x0D] = uint8_t(start);
        }
        update_hardware_cursor();
        break;
    }
    case 0x06: scroll(true, r.al, r.bh, r.ch, r.cl, r.dh, r.dl); break;
    case 0x07: scroll(false, r.al, r.bh, r.ch, r.cl, r.dh, r.dl); break;
    case 0x08: {
        if (!in_text_mode()) {
            r.ax = 0;
            break;
        }
        int row, column;
        cursor_of(r.bh, row, column);
        const uint8_t* p = cell(r.bh, row, column);
        r.al = p[0];
        r.ah = p[1];
        break;
    }
    case 0x09: write_character(in_text_mode() ? r.bh : data_area[0x62], r.al, r.bl, r.cx, true); break;
    case 0x0A: write_character(in_text_mode() ? r.bh : data_area[0x62], r.al, r.bl, r.cx, in_text_mode() ? false : true); break;
    case 0x0B: cga_colour_services(r); break;
    case 0x0E: teletype(r.al, r.bl); break;
    case 0x0F:
        r.al = data_area[0x49];
        r.ah = uint8_t(columns());
        r.bh = data_area[0x62];
        break;
    case 0x10: palette_services(r); break;
    case 0x11:
        if (r.al == 0x30) {
            r.cx = bda16(0x85);
            r.dl = uint8_t(rows() - 1);
        }
        break;
    case 0x12:
        if (r.bl == 0x10 && vga_present()) {
            r.bh = data_area[0x49] == 0x07 ? 1 : 0;
            r.bl = 0x03;                     // 256 KB
            r.ch = 0x00;
            r.cl = 0x09;
        }
        break;
    case 0x13: {
        // Write string: AL bit 0 moves the cursor, bit 1 the string holds attributes.
        auto* text = static_cast<const uint8_t*>(r.buffer);
        if (!text) break;
        int page = r.bh, saved_row, saved_column;
        cursor_of(page, saved_row, saved_column);
        set_cursor(page, r.dh, r.dl);
        for (int i = 0; i < r.cx; ++i) {
            uint8_t ch = (r.al & 2) ? text[i * 2] : text[i];
            uint8_t attribute = (r.al & 2) ? text[i * 2 + 1] : r.bl;
            if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D) {
                teletype(ch, attribute);
                continue;
            }
            write_character(page, ch, attribute, 1, true);
            int row, column;
            cursor_of(page, row, column);
            if (++column >= columns()) {
                column = 0;
                if (++row >= rows()) {
                    row = rows() - 1;
                    scroll(true, 1, attribute, 0, 0, rows() - 1, columns() - 1);
                }
            }
            set_cursor(page, row, column);
        }
        if (!(r.al & 1)) set_cursor(page, saved_row, saved_column);
        break;
    }
    case 0x1A:
        if (r.al == 0x00) {
            r.al = 0x1A;
            if (mono_machine()) {
                r.bl = 0x01;
                r.bh = 0x00;
            } else if (data_area[0x49] == 0x07) {
                r.bl = 0x01;                 // the Hercules (MDA) display is active, the VGA beside it
                r.bh = 0x08;
            } else {
                r.bl = 0x08;
                r.bh = 0x01;
            }
        }
        break;
    case 0x6F: video7_services(r); break;
    default: break;
    }
}

}  // namespace

const VideoModeInfo* bios_graphics_mode() { return graphics_mode(); }

void bios_plot(int x, int y, uint8_t colour) { plot(x, y, colour); }

void bios_plot_run(int x0, int x1, int y, uint8_t colour)
{
    const VideoModeInfo* m = graphics_mode();
    if (m && (m->layout == VgaLayout::chain4 || m->layout == VgaLayout::packed) && y >= 0 && y < m->height) {
        // A byte a pixel: the row's dots on the screen are one stretch of display memory.
        const int first = std::max(x0, 0), end = std::min(x1, int(m->width));
        for (int x = first; x < end;) {
            const uint32_t at = dot_place(*m, x, y);
            const int n = int(std::min<uint32_t>(uint32_t(end - x), VGA_MEMORY_SIZE - at));
            std::memset(vga().memory + at, colour, size_t(n));
            x += n;
        }
        return;
    }
    const bool cga = m && (m->layout == VgaLayout::cga4 || m->layout == VgaLayout::cga2);
    if (cga && (colour & 0x80) == 0 && y >= 0 && y < m->height) {
        // Whole bytes of the row (four or eight dots) take the colour in every dot.
        const bool four = m->layout == VgaLayout::cga4;
        const int per_byte = four ? 4 : 8;
        const uint8_t full = four ? uint8_t((colour & 3) * 0x55) : uint8_t((colour & 1) * 0xFF);
        const int first = std::max(x0, 0), end = std::min(x1, int(m->width));
        // The bytes of a row lie side by side: the whole ones are one fill.
        const int whole_from = std::min((first + per_byte - 1) / per_byte * per_byte, end);
        const int whole_to = std::max(end / per_byte * per_byte, whole_from);
        for (int x = first; x < whole_from; ++x) plot(x, y, colour);
        if (whole_to > whole_from)
            std::memset(vga().memory + cga_byte(y, whole_from / per_byte), full, size_t((whole_to - whole_from) / per_byte));
        for (int x = whole_to; x < end; ++x) plot(x, y, colour);
        return;
    }
    if (m && m->layout == VgaLayout::planar && (colour & 0x80) == 0 && y >= 0 && y < m->height) {
        // Whole bytes of the row take the colour in all eight bits of each plane.
        const int first = std::max(x0, 0), end = std::min(x1, int(m->width));
        const int whole_from = std::min((first + 7) & ~7, end), whole_to = std::max(end & ~7, whole_from);
        for (int x = first; x < whole_from; ++x) plot(x, y, colour);
        const uint32_t planes = plane_bytes(colour);
        for (int x = whole_from; x < whole_to; x += 8) vga_set_planes(vga(), planar_byte(*m, x, y), planes);
        for (int x = whole_to; x < end; ++x) plot(x, y, colour);
        return;
    }
    for (int x = x0; x < x1; ++x) plot(x, y, colour);
}
uint8_t bios_point(int x, int y) { return point(x, y); }

void bios_draw_glyph(int column, int row, uint8_t character, uint8_t colour)
{
    const int h = char_height();
    const uint8_t* glyph = cp437_glyphs(h) + character * h;
    const bool exclusive_or = (colour & 0x80) != 0;
    const VideoModeInfo* m = bios_graphics_mode();
    if (!m) return;
    const bool byte_pixels = m->layout == VgaLayout::chain4 || m->layout == VgaLayout::packed;
    // The dot the BIOS plots for an on or off bit of the glyph: with XOR
    // (colour bit 7) the off dots are left alone outside the byte-a-dot
    // layouts, which know no XOR and take the colour as it is.
    const uint8_t on_colour = byte_pixels ? colour : uint8_t(colour & 0x7F);
    const auto dot_by_dot = [&](int y) {
        for (int x = 0; x < 8; ++x) {
            const bool on = (glyph[y] >> (7 - x)) & 1;
            if (exclusive_or && !byte_pixels) {
                if (on) bios_plot(column * 8 + x, row * h + y, colour);
            } else {
                bios_plot(column * 8 + x, row * h + y, on ? on_colour : 0);
            }
        }
    };
    VgaState& v = vga();
    const int left = column * 8;
    for (int y = 0; y < h; ++y) {
        const int top = row * h + y;
        const uint8_t bits = glyph[y];
        if (column < 0 || top < 0 || top >= m->height || left + 8 > m->width) {
            dot_by_dot(y);   // the dots off the screen are clipped one by one
            continue;
        }
        // A glyph row is one display-memory byte of 8 dots (two of 4 in
        // CGA 4-colour, 8 bytes where a byte is a dot), written whole as
        // its dots one by one leave it.
        switch (m->layout) {
        case VgaLayout::chain4:
        case VgaLayout::packed: {
            const uint32_t place = uint32_t(top) * m->width + uint32_t(left);
            if (place + 8 > VGA_MEMORY_SIZE) {
                dot_by_dot(y);
                break;
            }
            for (int x = 0; x < 8; ++x) v.memory[place + uint32_t(x)] = (bits >> (7 - x)) & 1 ? on_colour : 0;
            break;
        }
        case VgaLayout::planar: {
            const uint32_t offset = planar_byte(*m, left, top);
            const uint32_t on = plane_bytes(colour) & every_plane(bits);
            vga_set_planes(v, offset, exclusive_or ? vga_planes(v, offset) ^ on : on);
            break;
        }
        case VgaLayout::cga2: {
            uint8_t& b = v.memory[cga_byte(top, left >> 3)];
            const uint8_t on = (colour & 1) ? bits : 0;
            b = exclusive_or ? uint8_t(b ^ on) : on;
            break;
        }
        case VgaLayout::cga4:
            for (int half = 0; half < 2; ++half) {
                uint8_t& b = v.memory[cga_byte(top, (left >> 2) + half)];
                uint8_t on = 0;
                for (int k = 0; k < 4; ++k)
                    if ((bits >> (7 - (4 * half + k))) & 1) on = uint8_t(on | (colour & 3) << (6 - 2 * k));
                b = exclusive_or ? uint8_t(b ^ on) : on;
            }
            break;
        case VgaLayout::text: break;
        }
    }
}

void install_video_bios()
{
    palette_save_area = nullptr;
    learn_modes();
    set_interrupt_service(0x10, video_bios);
}

void video_bios_reset_data_area(bool mono_machine_)
{
    data_area.fill(0);
    map_memory(0x400, 0x100, data_area.data());
    set_bda16(0x10, mono_machine_ ? 0x0030 : 0x0020);
    if (mono_machine_) {
        set_mono_text(true);
    } else {
        hercules_set_text_mode(true);    // the card beside the VGA, initialised by the power-on test
        set_mode(0x03);
    }
}

void video_set_palette_save_area(uint8_t* area17)
{
    palette_save_area = area17;
    copy_palette_to_save_area();
}

uint8_t video_bios_mode() { return data_area[0x49]; }
