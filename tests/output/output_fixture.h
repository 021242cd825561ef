// Shared pieces of the writer tests: a machine whose drive C: is a fresh
// temporary directory with the PCX toolkit started, screens painted through
// the program's own pixel drivers, the files read back, and decoders the
// program did not write (giflib, netpbm, ImageMagick) run on them.
#pragma once

#include "convert/conversion.h"

#include "machine_fixture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct OutputTest : ::testing::Test {
    std::filesystem::path dir;   // host directory of C:
    std::string printed;         // what the program printed since SetUp

    void SetUp() override;
    void TearDown() override;

    // Boots again with `config` (its drives put C: on `dir`), toolkit started.
    void boot(MachineConfig config);
    std::filesystem::path host(const std::string& name) const { return dir / name; }
    Bytes read_file(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

    // display_mode and expanded_vga, set_display_mode, set_pcx_display_type.
    void enter_mode(int16_t mode, int16_t chip = 0);
    // put_pixel(x, y, colour(x, y)) over the whole screen.
    void paint(const std::function<int(int, int)>& colour);
    // The saved rectangle the writers take: columns 0..width-1, rows top..screen_max_y.
    void drawn(int16_t width, int16_t top);
    SavedRectangle saved{};
    // A conversion that drew `saved`, as the writers take it.
    ConversionResult result() const
    {
        ConversionResult r{};
        r.saved = saved;
        return r;
    }
};

// A pattern with runs, steps and noise: pixel values 0..colours-1.
int test_pattern(int x, int y, int colours);

// An RGB picture from a decoder, rows top to bottom.
struct Ppm {
    int width = 0, height = 0;
    Bytes rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};
// Runs `command` and reads the binary PPM (P6, maxval 255) or PBM/PGM it prints.
bool decode_with(const std::string& command, Ppm& out);
bool have_tool(const char* name);
// ImageMagick's own convert (not a stand-in earlier on the PATH).
std::string imagemagick();
std::string quoted(const std::filesystem::path& p);

// A GIF as giflib's DGifSlurp reads it (loaded at run time).
struct GiflibImage {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    int image_width = 0, image_height = 0;
    Bytes colour_map;   // red, green, blue per entry
    Bytes raster;       // colour indices, rows top to bottom
};
GiflibImage giflib_read(const std::filesystem::path& file);

int read_word(const Bytes& b, size_t at);
