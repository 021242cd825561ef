// Draws PAVO's start-up title pictures on the emulated PC and saves them
// with the PCX toolkit, so they are exactly what the toolkit shows again:
//
//   kdovga.pcx   VGA 320 x 200, 256 colours
//   kdoega.pcx   EGA 640 x 200, 16 colours
//   girlega.pcx  EGA 640 x 200, 16 colours, same palette (start-up takes
//                the EGA palette from it and shows kdoega.pcx)
//
// The artwork is a peacock's tail fan (pavo is Latin for peacock) behind the
// program's name.
//
//   make_logos OUTPUT_DIRECTORY
#include "platform/bios.h"
#include "platform/dos_exit.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 5 x 7 capitals and figures for the title lines.
struct Glyph {
    char c;
    std::array<const char*, 7> rows;
};
constexpr Glyph GLYPHS[] = {
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'3', {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

const Glyph& glyph(char c)
{
    for (const Glyph& g : GLYPHS)
        if (g.c == c) return g;
    return GLYPHS[std::size(GLYPHS) - 1];
}

// True when (u, v), in units of the 320 x 200 title screen, is inside the
// text drawn with its top-left at (x0, y0) and `scale` units per font dot.
bool in_text(const char* text, double x0, double y0, double scale, double u, double v)
{
    const int row = int(std::floor((v - y0) / scale));
    if (row < 0 || row >= 7) return false;
    const int dot = int(std::floor((u - x0) / scale));
    if (dot < 0) return false;
    const int index = dot / 6, column = dot % 6;
    if (index >= int(std::char_traits<char>::length(text)) || column == 5) return false;
    return glyph(text[index]).rows[size_t(row)][column] == '#';
}

constexpr double TITLE_X = 62, TITLE_Y = 70, TITLE_SCALE = 7;
constexpr double VERSION_X = 112, VERSION_Y = 134, VERSION_SCALE = 2;

// One eye of a tail feather: rings of green, gold, cobalt and a dark core.
bool feather_eye(double u, double v, Rgb& colour)
{
    const double cx = 160, cy = 205;
    const double radii[3] = {95, 140, 185};
    const int counts[3] = {7, 9, 11};
    for (int ring = 0; ring < 3; ++ring) {
        for (int i = 0; i < counts[ring]; ++i) {
            const double angle = M_PI * (1.05 + 0.9 * (i + 0.5) / counts[ring]);
            const double ex = cx + radii[ring] * std::cos(angle), ey = cy + 0.8 * radii[ring] * std::sin(angle);
            const double dx = (u - ex) / 13, dy = (v - ey) / 17;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 1) continue;
            if (d < 0.3) colour = {15, 15, 70};
            else if (d < 0.55) colour = {30, 70, 220};
            else if (d < 0.8) colour = {230, 190, 40};
            else colour = {40, 170, 70};
            return true;
        }
    }
    return false;
}

Rgb title_scene(double u, double v)
{
    Rgb c = mix(Rgb{8, 12, 48}, Rgb{0, 96, 104}, v / 200);
    const double gx = u - 160, gy = v - 205;
    c = mix(c, Rgb{40, 150, 120}, 0.5 * std::exp(-std::sqrt(gx * gx + gy * gy) / 90));
    // Feather shafts radiating from the bird behind the title.
    const double angle = std::atan2(gy, gx);
    if (gy < 0 && std::fabs(std::sin(angle * 13)) < 0.05) c = mix(c, Rgb{150, 120, 40}, 0.8);
    Rgb eye;
    if (feather_eye(u, v, eye)) c = eye;
    // A dark band behind the title, the letters outlined and shadowed,
    // gold fading to white.
    if (v > TITLE_Y - 10 && v < VERSION_Y + 7 * VERSION_SCALE + 8) c = mix(c, Rgb{0, 0, 20}, 0.65);
    for (int dx = -2; dx <= 4; dx += 2)
        for (int dy = -2; dy <= 4; dy += 2)
            if (in_text("PAVO", TITLE_X + dx, TITLE_Y + dy, TITLE_SCALE, u, v)) c = {0, 0, 0};
    if (in_text("PAVO", TITLE_X, TITLE_Y, TITLE_SCALE, u, v))
        c = mix(Rgb{255, 255, 255}, Rgb{240, 170, 20}, (v - TITLE_Y) / (7 * TITLE_SCALE));
    if (in_text("VER 1.83", VERSION_X, VERSION_Y, VERSION_SCALE, u, v)) c = {255, 255, 255};
    return c;
}

// Ordered dithering threshold, 0..1, of a 4 x 4 Bayer matrix.
double bayer(int x, int y)
{
    static constexpr int M[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (M[y & 3][x & 3] + 0.5) / 16;
}

// VGA: a 6 x 7 x 6 colour cube in DAC registers 0..251, greys above.
constexpr int RED_LEVELS = 6, GREEN_LEVELS = 7, BLUE_LEVELS = 6;

void vga_palette(std::array<uint8_t, 768>& dac)
{
    dac.fill(0);
    for (int r = 0; r < RED_LEVELS; ++r)
        for (int g = 0; g < GREEN_LEVELS; ++g)
            for (int b = 0; b < BLUE_LEVELS; ++b) {
                const int i = (r * GREEN_LEVELS + g) * BLUE_LEVELS + b;
                dac[size_t(3 * i)] = uint8_t(r * 63 / (RED_LEVELS - 1));
                dac[size_t(3 * i + 1)] = uint8_t(g * 63 / (GREEN_LEVELS - 1));
                dac[size_t(3 * i + 2)] = uint8_t(b * 63 / (BLUE_LEVELS - 1));
            }
    for (int i = 252; i < 256; ++i) dac[size_t(3 * i)] = dac[size_t(3 * i + 1)] = dac[size_t(3 * i + 2)] = uint8_t((i - 252) * 21);
}

uint8_t vga_index(Rgb c, int x, int y)
{
    const double t = bayer(x, y);
    auto level = [t](double component, int levels) {
        return std::clamp(int(component / 255 * (levels - 1) + t), 0, levels - 1);
    };
    return uint8_t((level(c.r, RED_LEVELS) * GREEN_LEVELS + level(c.g, GREEN_LEVELS)) * BLUE_LEVELS + level(c.b, BLUE_LEVELS));
}

// EGA: the 16 colours of the 200-line modes' default palette.
constexpr Rgb EGA_COLOURS[16] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

uint8_t ega_index(Rgb c, int x, int y)
{
    // Dither by nudging the colour before the nearest-colour choice.
    const double nudge = (bayer(x, y) - 0.5) * 80;
    c = {c.r + nudge, c.g + nudge, c.b + nudge};
    int best = 0;
    double best_distance = 1e30;
    for (int i = 0; i < 16; ++i) {
        const Rgb& e = EGA_COLOURS[i];
        const double d = (c.r - e.r) * (c.r - e.r) + (c.g - e.g) * (c.g - e.g) + (c.b - e.b) * (c.b - e.b);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

bool save(const char* name, int x2, int y2)
{
    const int result = pcx_write_screen_file(name, 0, 0, x2, y2, 0);
    if (result != PCX_OK) std::fprintf(stderr, "make_logos: cannot write %s (%d)\n", name, result);
    return result == PCX_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_logos OUTPUT_DIRECTORY\n");
        return 2;
    }
    MachineConfig config;
    config.start_directory = argv[1];
    config.board_present = false;
    config.mouse_present = false;
    try {
        machine_boot(config);
        static uint8_t work_buffer[768];
        pcx_init(work_buffer);
        bool ok = true;

        bios_set_video_mode(0x13);
        std::array<uint8_t, 768> dac;
        vga_palette(dac);
        bios_set_dac_block(0, 256, dac.data());
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) mem_write8(0xA000, uint16_t(320 * y + x), vga_index(title_scene(x, y), x, y));
        pcx_set_display_type(8);
        ok = save("kdovga.pcx", 319, 199) && ok;

        // 640 x 200: each pixel is half a title unit wide.
        bios_set_video_mode(0x0E);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x) bios_write_dot(uint16_t(x), uint16_t(y), ega_index(title_scene(x / 2.0, y), x, y));
        pcx_set_display_type(3);
        ok = save("kdoega.pcx", 639, 199) && ok;
        ok = save("girlega.pcx", 639, 199) && ok;
        pcx_shutdown();
        return ok ? 0 : 1;
    } catch (const MachineFault& fault) {
        std::fprintf(stderr, "make_logos: %s\n", fault.what());
        return 1;
    } catch (const DosExit& exit) {
        return exit.status;
    }
}
