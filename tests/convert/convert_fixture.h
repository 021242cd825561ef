// Pictures for the conversion tests: a photograph, generated pictures, the
// board's frame buffer and TARGA files on the machine's drive C:.
#pragma once

#include "machine_fixture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Rows top first, as a person sees the picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The test photograph (tests/data/convert/chelsea.png, 451 x 300, CC0).
const Picture& photograph();
Picture load_png(const std::string& path);
// Bilinear resampling to width x height.
Picture resample(const Picture& source, int width, int height);
Picture solid_picture(int width, int height, Rgb colour);

// The colour word of an 8-bit colour: the top five bits of each component.
uint16_t colour_word(Rgb c);

// Writes the picture into the board's frame buffer (frame row 0 is the
// bottom row of the picture) and makes the board the source, the views the
// whole frame at scale 1.
void put_board_picture(const Picture& picture);
void put_board_words(const std::function<uint16_t(int x, int row)>& word_of);

// A 24-bit uncompressed TARGA file, bottom row first.
std::vector<uint8_t> targa24(const Picture& picture);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A machine whose drive C: is a fresh temporary directory.
struct DriveTest : ::testing::Test {
    std::string directory;
    void SetUp() override;
    void TearDown() override;
    std::string host_path(const std::string& name) const { return directory + "/" + name; }
    // Writes the picture as NAME.TGA on drive C: and opens it with the file
    // reader (board_active clear), with the views of a file picture.
    void open_file_picture(const std::string& name, const Picture& picture);
    // Opens the file NAME on drive C: with the file reader: its result.
    int16_t open_file(const std::string& name);
};

// The frame of the VISION 16 board and all views on it at scale 1.
void whole_frame_views();

#include "convert/converter.h"

// The conversion of the settings and the views as they stand; its result
// stays in last_result. How it ended, as a number.
inline ConversionResult last_result{};
inline int16_t convert()
{
    last_result = convert_picture(conversion_job());
    return int16_t(last_result.end);
}
