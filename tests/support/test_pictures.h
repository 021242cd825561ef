// Small pictures the tests make for the program to read.
#pragma once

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
