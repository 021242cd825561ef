// The script's "board" dump: the whole frame buffer, 512 x 512, line 0 at
// the top, as a picture file — PNG when the name ends in ".png", otherwise a
// binary PPM (P6). The five bits of each colour become eight (v << 3 | v >> 2),
// so the colour words can be read back exactly.
#include "platform/script.h"
#include "platform/vision16.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <strings.h>
#include <vector>

std::vector<uint8_t> vision16_frame_rgb()
{
    const auto& frame = vision16_frame();
    std::vector<uint8_t> rgb;
    rgb.reserve(frame.size() * 3);
    auto eight = [](unsigned five) { return uint8_t(five << 3 | five >> 2); };
    for (uint16_t word : frame) {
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

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot create the file";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows(VISION16_LINES);
    for (int line = 0; line < VISION16_LINES; ++line)
        rows[size_t(line)] = const_cast<png_bytep>(&rgb[size_t(line) * VISION16_COLUMNS * 3]);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write the file";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, VISION16_COLUMNS, VISION16_LINES, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) {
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
    return png ? write_png(path, rgb, error) : write_ppm(path, rgb, error);
}

struct BoardDump {
    BoardDump() { script_register_dump("board", dump_board); }
};
BoardDump board_dump;

}  // namespace
