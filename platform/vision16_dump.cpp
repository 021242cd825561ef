// The script's "board" dump: the whole frame buffer, 512 x 512, line 0 at
// the top, as a picture file — PNG when the name ends in ".png", otherwise a
// binary PPM (P6). The five bits of each colour become eight (v << 3 | v >> 2),
// so the colour words can be read back exactly.
#include "platform/render.h"
#include "platform/script.h"
#include "platform/vision16.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <strings.h>
#include <vector>

std::vector<uint8_t> vision16_frame_rgb(int first_line, int lines)
{
    const auto& frame = vision16_frame();
    first_line = std::clamp(first_line, 0, VISION16_LINES);
    lines = std::clamp(lines, 0, VISION16_LINES - first_line);
    const auto begin = frame.begin() + ptrdiff_t(first_line) * VISION16_COLUMNS;
    const auto end = begin + ptrdiff_t(lines) * VISION16_COLUMNS;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(end - begin) * 3);
    auto eight = [](unsigned five) { return uint8_t(five << 3 | five >> 2); };
    for (auto it = begin; it != end; ++it) {
        const uint16_t word = *it;
        rgb.push_back(eight((word >> 10) & 31));
        rgb.push_back(eight((word >> 5) & 31));
        rgb.push_back(eight(word & 31));
    }
    return rgb;
}

namespace {

bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgb, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << VISION16_COLUMNS << ' ' << VISION16_LINES << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    out.close();
    if (!out) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

bool dump_board(const std::string& path, std::string& error)
{
    if (!vision16_present()) {
        error = "there is no board in the machine";
        return false;
    }
    std::vector<uint8_t> rgb = vision16_frame_rgb();
    bool png = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
    if (!png) return write_ppm(path, rgb, error);
    return write_png(path.c_str(), RgbImage{VISION16_COLUMNS, VISION16_LINES, std::move(rgb)}, &error);
}

struct BoardDump {
    BoardDump() { script_register_dump("board", dump_board); }
};
BoardDump board_dump;

}  // namespace
