/*
 * Builds source pictures for the conversion tests and puts them where a conversion can read them.
 * A picture goes either into the board's frame buffer, or through a TARGA file in a temporary
 * directory that the picture reader opens. Each route sets board_active to choose its source and
 * then sets the views for it. DriveTest::SetUp must run before the file route, because file paths
 * are built from its directory.
 */
#include "convert_fixture.h"

#include "input/picture_name.h"
#include "board/board_library.h"
#include "board/card_check.h"
#include "convert/views.h"
#include "core/settings.h"
#include "input/picture_reader.h"
#include "platform/vision16.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

Picture load_png(const std::string& path)
{
    png_image image;
    // libpng's simplified API needs the structure zeroed and the version set before the first read
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(size_t(picture.width) * picture.height);
    // Rgb is three bytes without padding, so the vector serves directly as the packed RGB buffer;
    // a row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path);
    return picture;
}

const Picture& photograph()
{
    // Decoded on the first call only; later calls share the same picture.
    static const Picture picture = load_png(std::string(PAVO_TEST_DATA) + "/convert/chelsea.png");
    return picture;
}

Picture resample(const Picture& source, int width, int height)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // Pixel centres are aligned, not corners. Going from 4 rows to 2, row 0 maps to 0.5 and
        // mixes rows 0 and 1 equally; going from 2 to 4, row 0 gives -0.25, which is clamped to 0.
        const double sy = std::max(0.0, (y + 0.5) * source.height / height - 0.5);
        const int y0 = std::min(int(sy), source.height - 1), y1 = std::min(y0 + 1, source.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = std::max(0.0, (x + 0.5) * source.width / width - 0.5);
            const int x0 = std::min(int(sx), source.width - 1), x1 = std::min(x0 + 1, source.width - 1);
            const double fx = sx - x0;
            auto mix = [&](auto component) {
                const double top = component(source.at(x0, y0)) * (1 - fx) + component(source.at(x1, y0)) * fx;
                const double bottom = component(source.at(x0, y1)) * (1 - fx) + component(source.at(x1, y1)) * fx;
                return uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            };
            out.at(x, y) = {mix([](const Rgb& c) { return c.r; }), mix([](const Rgb& c) { return c.g; }),
                            mix([](const Rgb& c) { return c.b; })};
        }
    }
    return out;
}

Picture solid_picture(int width, int height, Rgb colour)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * height, colour);
    return picture;
}

uint16_t colour_word(Rgb c)
{
    // Red lands in bits 10 to 14 and bit 15 stays clear: (255, 128, 8) becomes 31, 16 and 1, the
    // word 0x7E01.
    return uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
}

void whole_frame_views()
{
    // The last column and row are inclusive, giving 512 by 486.
    frame_extent = ViewRect{0, 0, 511, 485};
    view_scale = 1.0;
    draw_scale = 1.0;
    reset_views();
}

void put_board_words(const std::function<uint16_t(int x, int row)>& word_of)
{
    // Frame row y is board line 486 - y.
    for (int row = 0; row < 486; ++row)
        for (int x = 0; x < 512; ++x) vision16_set_pixel(486 - row, x, word_of(x, row));
    run_state.board_active = TRUE_FLAG;
    // This restores the full frame extent, so a test that wants a smaller one must set it after
    // this call.
    whole_frame_views();
}

void put_board_picture(const Picture& picture)
{
    // Pictures are anchored at the bottom left. With a height of 300, row 0 reads y 299 and row
    // 300 gives -1, hence black; a picture taller than 486 loses its top rows.
    put_board_words([&](int x, int row) {
        const int y = picture.height - 1 - row;   // frame rows count from the bottom
        if (x >= picture.width || y < 0) return uint16_t(0);
        return colour_word(picture.at(x, y));
    });
}

std::vector<uint8_t> targa24(const Picture& picture)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;   // uncompressed true colour
    // Sizes are stored low byte first: a width of 451 becomes 195, 1.
    bytes[12] = uint8_t(picture.width);
    bytes[13] = uint8_t(picture.width >> 8);
    bytes[14] = uint8_t(picture.height);
    bytes[15] = uint8_t(picture.height >> 8);
    bytes[16] = 24;
    bytes[17] = 0;   // bottom-left origin
    bytes.reserve(18 + size_t(picture.width) * picture.height * 3);
    for (int y = picture.height - 1; y >= 0; --y)
        for (int x = 0; x < picture.width; ++x) {
            // TARGA stores blue first.
            const Rgb& c = picture.at(x, y);
            bytes.push_back(c.b);
            bytes.push_back(c.g);
            bytes.push_back(c.r);
        }
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void DriveTest::SetUp()
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pavo_convert_XXXXXX";
    directory = mkdtemp(pattern);
    MachineConfig config;
    config.start_directory = directory;
    fresh_machine(config);
}

void DriveTest::TearDown()
{
    // The reader lets go of its picture before the directory that holds the file is deleted.
    picture_close();
    std::filesystem::remove_all(directory);
}

int16_t DriveTest::open_file(const std::string& name)
{
    set_picture_name(name.c_str());
    static ColourMap colour_map;
    set_picture_chosen(true);   // the reader opens only a chosen picture
    run_state.board_active = 0;
    return picture_open(name.c_str(), colour_map);
}

void DriveTest::open_file_picture(const std::string& name, const Picture& picture)
{
    write_file(host_path(name + ".TGA"), targa24(picture));
    if (open_file(name + ".TGA") != 0) throw std::runtime_error("the reader refused " + name);
    whole_frame_views();
    // Inclusive bounds again: 451 by 300 ends at 450 and 299.
    source_window = ViewRect{0, 0, int16_t(picture.width - 1), int16_t(picture.height - 1)};
    if (picture.width > 512 || picture.height > 486) fit_preview();
    recompute_views();
    reset_draw_windows();
}
