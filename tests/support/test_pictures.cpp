/*
 * Makes a TARGA ramp as input for the program, reads PPM and PNG pictures back into RGB bytes, and
 * can keep screenshots in a directory named by the environment. The readers report failure through
 * their results, an empty PpmPicture or false.
 */
#include "test_pictures.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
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
            // Dividing by the width keeps the ramp below 255: width 4 gives 0, 63, 127, 191.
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
    // Exactly one whitespace byte separates the header from the pixels; skipping more could
    // swallow pixel bytes that look like spaces.
    in.get();
    // The size is checked before it is used to allocate; a header that fails to parse is refused
    // here too.
    if (magic != "P6" || max != 255 || p.width <= 0 || p.height <= 0 || p.width > 65535 || p.height > 65535) return {};
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    // A file with too few pixel bytes fails the read and gives an empty picture.
    return in ? p : PpmPicture{};
}

bool read_png_file(const std::filesystem::path& path, RgbImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng then converts other PNG types
    // to 8-bit RGB.
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    const bool read = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return read;
}

void keep_for_a_person(const std::filesystem::path& shot, const std::string& name)
{
    const char* dir = std::getenv("PAVO_WINDOW_SHOTS");
    if (!dir || !*dir) return;
    // Errors land here instead of being thrown, so a failed copy does not fail the test.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::filesystem::copy_file(shot, std::filesystem::path(dir) / name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

void keep_for_a_person_image(const RgbImage& shot, const std::string& name)
{
    const char* dir = std::getenv("PAVO_WINDOW_SHOTS");
    if (!dir || !*dir) return;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    write_png((std::filesystem::path(dir) / name).c_str(), shot);
}
