// A TARGA picture as a video source of the VISION 16 board: the file is read
// once and served as a still picture of colour words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Vision16Picture {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;   // colour words, top row first, left to right
};

// Reads an uncompressed or run-length TARGA file of any of the usual kinds
// (colour-mapped, true-colour, grey; 8, 15, 16, 24 or 32 bits a pixel, either
// orientation). False, with the reason in `error`, for a file it cannot use.
bool vision16_read_targa(const std::string& path, Vision16Picture& picture, std::string& error);
// The same from bytes in memory.
bool vision16_decode_targa(const uint8_t* data, size_t size, Vision16Picture& picture, std::string& error);
// A TARGA file or a photo (PNG, JPEG, WebP, HEIC, AVIF, made upright and
// in sRGB as for the program) from bytes in memory.
bool vision16_decode_picture(const uint8_t* data, size_t size, Vision16Picture& picture, std::string& error);
