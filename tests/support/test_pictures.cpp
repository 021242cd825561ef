#include "test_pictures.h"

#include <fstream>

std::string targa_ramp(int width, int height)
{
    std::string t(18, '\0');
    t[2] = 2;   // uncompressed true colour
    t[12] = char(width & 0xFF);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xFF);
    t[15] = char(height >> 8);
    t[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            t += char(x * 255 / width);                      // blue
            t += char(y * 255 / height);                     // green
            t += char((x + y) * 127 / (width + height));     // red
        }
    return t;
}

PpmPicture read_ppm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    PpmPicture p;
    int max = 0;
    in >> magic >> p.width >> p.height >> max;
    in.get();
    if (magic != "P6" || max != 255 || p.width <= 0 || p.height <= 0 || p.width > 65535 || p.height > 65535) return {};
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return in ? p : PpmPicture{};
}
