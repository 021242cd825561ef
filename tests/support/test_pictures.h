// Small pictures the tests make for the program to read.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A 24-bit uncompressed TARGA file, bottom row first: blue grows to the
// right, green upwards, red along the diagonal.
std::string targa_ramp(int width, int height);

// A binary PPM (P6, 8 bits a sample) as the board dump writes it: its
// size and RGB bytes, row by row; width 0 when the file is no such picture.
struct PpmPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
PpmPicture read_ppm(const std::filesystem::path& path);

// An 8-bit RGB picture of a PNG file (a screenshot); false when it cannot be read.
bool read_png_file(const std::filesystem::path& path, RgbImage& image);

// With PAVO_WINDOW_SHOTS naming a directory, a copy of the screenshot goes
// there under `name`, for a person to look at.
void keep_for_a_person(const std::filesystem::path& shot, const std::string& name);
// The same for a screenshot taken in the test's own process.
void keep_for_a_person_image(const RgbImage& shot, const std::string& name);
