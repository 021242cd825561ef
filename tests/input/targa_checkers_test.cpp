// The reader against decoders it did not write: TARGA files made by netpbm
// (ppmtotga) and ImageMagick (convert) from one picture, read back by us and
// by netpbm's tgatoppm, which honours the origin bit and so is the reference
// for which row is which. ImageMagick 6.9.11 writes its rows top row first
// while its header says bottom-left (unless told an orientation), and its own
// decoding gives the rows in stored order whatever the origin bit says, so
// its decoding is compared row for stored row.
#include "input_fixture.h"

#include "core/settings.h"
#include "input/picture_loader.h"
#include "input/picture_reader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Ppm {
    int width = 0, height = 0, maxval = 0;
    Bytes samples;      // r, g, b per pixel, top row first
    const uint8_t* at(int x, int row) const { return &samples[(size_t(row) * width + x) * 3]; }
};

bool read_ppm(const std::filesystem::path& file, Ppm& out)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic >> out.width >> out.height >> out.maxval;
    if (magic != "P6" || out.maxval > 255) return false;
    in.get();
    out.samples.resize(size_t(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.samples.data()), std::streamsize(out.samples.size()));
    return bool(in);
}

bool have_tool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The components of a served pixel: 5-bit values for a colour word (tgatoppm
// gives those with a maxval of 31), bytes otherwise.
void components(SourcePixel p, int rgb[3])
{
    switch (source_pixel_tag(p)) {
    case SOURCE_WORD:
        rgb[0] = p >> 10 & 31;
        rgb[1] = p >> 5 & 31;
        rgb[2] = p & 31;
        break;
    case SOURCE_RGB:
        rgb[0] = p >> 16 & 255;
        rgb[1] = p >> 8 & 255;
        rgb[2] = p & 255;
        break;
    case SOURCE_GREY:
        rgb[0] = rgb[1] = rgb[2] = int(p & 255);
        break;
    default:
        rgb[0] = rgb[1] = rgb[2] = -1;
    }
}

struct Made {
    const char* what;
    const char* command;     // writes PIC.TGA from PIC.PPM in the test directory
    bool imagemagick;
    uint8_t image_type, pixel_depth;
};

const Made MADE[] = {
    {"ppmtotga 24-bit", "ppmtotga -rgb -norle PIC.PPM > PIC.TGA", false, 2, 24},
    {"ppmtotga 24-bit run-length", "ppmtotga -rgb PIC.PPM > PIC.TGA", false, 10, 24},
    {"ppmtotga colour-mapped", "ppmtotga -cmap -norle PIC.PPM > PIC.TGA", false, 1, 8},
    {"ppmtotga colour-mapped run-length", "ppmtotga -cmap PIC.PPM > PIC.TGA", false, 9, 8},
    {"ppmtotga 16-bit colour map", "ppmtotga -cmap16 -norle PIC.PPM > PIC.TGA", false, 1, 8},
    {"ppmtotga 16-bit colour map run-length", "ppmtotga -cmap16 PIC.PPM > PIC.TGA", false, 9, 8},
    {"ppmtotga grey", "ppmtopgm PIC.PPM | ppmtotga -mono -norle > PIC.TGA", false, 3, 8},
    {"ppmtotga grey run-length", "ppmtopgm PIC.PPM | ppmtotga -mono > PIC.TGA", false, 11, 8},
    {"convert 24-bit", "convert PIC.PPM -compress None PIC.TGA", true, 2, 24},
    {"convert 24-bit run-length", "convert PIC.PPM -compress RLE PIC.TGA", true, 10, 24},
    {"convert 16-bit", "convert PIC.PPM -depth 5 -compress None PIC.TGA", true, 2, 16},
    {"convert 16-bit run-length", "convert PIC.PPM -depth 5 -compress RLE PIC.TGA", true, 10, 16},
    {"convert 32-bit", "convert PIC.PPM -alpha on -compress None PIC.TGA", true, 2, 32},
    {"convert 32-bit run-length", "convert PIC.PPM -alpha on -compress RLE PIC.TGA", true, 10, 32},
    {"convert colour-mapped", "convert PIC.PPM -type Palette -compress None PIC.TGA", true, 1, 8},
    {"convert colour-mapped run-length", "convert PIC.PPM -type Palette -compress RLE PIC.TGA", true, 9, 8},
    {"convert grey", "convert PIC.PPM -type Grayscale -compress None PIC.TGA", true, 3, 8},
    {"convert grey run-length", "convert PIC.PPM -type Grayscale -compress RLE PIC.TGA", true, 11, 8},
    // With an orientation given, ImageMagick writes a true top-down file (bit 5 set).
    {"convert top-down 24-bit", "convert PIC.PPM -orient TopLeft -compress None PIC.TGA", true, 2, 24},
    {"convert top-down 24-bit run-length", "convert PIC.PPM -orient TopLeft -compress RLE PIC.TGA", true, 10, 24},
    {"convert top-down 16-bit run-length", "convert PIC.PPM -orient TopLeft -depth 5 -compress RLE PIC.TGA", true, 10, 16},
    {"convert top-down 32-bit", "convert PIC.PPM -orient TopLeft -alpha on -compress None PIC.TGA", true, 2, 32},
    {"convert top-down colour-mapped run-length", "convert PIC.PPM -orient TopLeft -type Palette -compress RLE PIC.TGA", true, 9, 8},
    {"convert top-down grey", "convert PIC.PPM -orient TopLeft -type Grayscale -compress None PIC.TGA", true, 3, 8},
};

// 13 x 7, odd both ways, with runs along rows and a plain band that runs across rows.
Bytes test_ppm(int width, int height)
{
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            if (row == 3 || (x >= 4 && x <= 8 && row == 1)) {
                ppm.insert(ppm.end(), {200, 40, 90});
                continue;
            }
            ppm.insert(ppm.end(), {uint8_t(x * 19 + row * 3), uint8_t(255 - x * 7 - row * 31), uint8_t(row * 37 + (x / 3) * 50)});
        }
    return ppm;
}

using CheckerTest = InputTest;

TEST_F(CheckerTest, FilesWrittenByNetpbmAndImageMagickReadBackAsTheirToolsDecodeThem)
{
    for (const char* tool : {"ppmtotga", "ppmtopgm", "tgatoppm", "convert"})
        if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs netpbm and imagemagick)";
    const int width = 13, height = 7;
    write_file("PIC.PPM", test_ppm(width, height));
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    for (const Made& m : MADE) {
        SCOPED_TRACE(m.what);
        ASSERT_EQ(std::system((in_dir + m.command + " 2>/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((in_dir + "tgatoppm PIC.TGA > REF.PPM 2>/dev/null").c_str()), 0);
        Ppm reference;
        ASSERT_TRUE(read_ppm(dir / "REF.PPM", reference));
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.height, height);

        ASSERT_EQ(open_picture("PIC.TGA"), 0);
        EXPECT_EQ(picture_reader.header.image_type, m.image_type);
        int checked = 0;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                int ours[3];
                SourcePixel p = picture_pixel(x, height - 1 - row);
                components(p, ours);
                ASSERT_EQ(reference.maxval, source_pixel_tag(p) == SOURCE_WORD ? 31 : 255);
                const uint8_t* theirs = reference.at(x, row);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(ours[c], theirs[c]) << "pixel " << x << " of row " << row << " from the top";
                ++checked;
            }
        EXPECT_EQ(checked, width * height);

        if (m.imagemagick) {
            ASSERT_EQ(std::system((in_dir + "convert PIC.TGA -alpha off -depth 8 OWN.PPM 2>/dev/null").c_str()), 0);
            Ppm own;
            ASSERT_TRUE(read_ppm(dir / "OWN.PPM", own));
            const bool top_down = picture_reader.header.image_descriptor & TARGA_TOP_DOWN;
            EXPECT_EQ(top_down, std::string(m.what).find("top-down") != std::string::npos);
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    int ours[3];
                    SourcePixel p = picture_pixel(x, top_down ? height - 1 - row : row);
                    components(p, ours);
                    const uint8_t* theirs = own.at(x, row);
                    for (int c = 0; c < 3; ++c) {
                        // ImageMagick widens 5-bit values to bytes; the top five bits are the value.
                        int expected = source_pixel_tag(p) == SOURCE_WORD ? theirs[c] >> 3 : theirs[c];
                        ASSERT_EQ(ours[c], expected) << "pixel " << x << " of stored row " << row;
                    }
                }
        }
        picture_close();
    }
}

}  // namespace
