// Photos the tests make with the formats' own encoders (libpng, libjpeg,
// libwebp), the pixels a decoder gives of them, and those pixels as a 24-bit
// TARGA, so that a photo's conversion can be held against the conversion
// of the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // rows top to bottom, red, green, blue
    uint8_t* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    bool operator==(const RgbPicture&) const = default;
};

// A picture with colour in every part: ramps, a checker and a diagonal.
RgbPicture photo_pattern(int width, int height);
// A 24-bit uncompressed TARGA of the picture, bottom row first.
std::string targa_of(const RgbPicture& picture);
// The picture as an EXIF orientation (1..8) shows it: the stored picture
// `stored` turned and mirrored upright.
RgbPicture upright(const RgbPicture& stored, int orientation);
// A TIFF block holding only the orientation tag, as an EXIF chunk carries it.
std::string exif_block(int orientation, bool big_endian = false);

// PNG: samples as stored (packed to `bit_depth`), rows top to bottom.
struct PngPicture {
    int width = 0, height = 0;
    int colour_type = 2;       // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<uint32_t> samples;                // width x height x channels, each below 1 << bit_depth
    std::vector<uint8_t> palette;                 // red, green, blue for colour type 3
    std::vector<uint8_t> transparency;            // tRNS alphas for colour type 3
    std::string exif;                             // eXIf chunk, when not empty
    std::vector<uint8_t> icc;                     // iCCP profile, when not empty
};
std::string encode_png(const PngPicture& picture);

struct JpegOptions {
    enum Kind { rgb, grey, cmyk, cmyk_inverted } kind = rgb;
    int h_sampling = 2, v_sampling = 2;   // the luma's factors: 2 2 is 4:2:0, 2 1 is 4:2:2, 1 1 is 4:4:4
    bool progressive = false;
    int quality = 90;
    std::string exif;                     // an APP1 "Exif" segment's TIFF block, when not empty
    int restart_rows = 0;                 // a restart marker every so many MCU rows, 0 none
    std::vector<uint8_t> icc;             // an ICC profile in APP2 segments, when not empty
};
// The picture as JPEG; CMYK files hold the picture's complement as inks (and
// no black), inverted as Adobe's files are when asked.
std::string encode_jpeg(const RgbPicture& picture, const JpegOptions& options);
// The pixels libjpeg gives of a JPEG with its default settings, CMYK inks
// made into screen colours as a screen shows ink on white.
RgbPicture decode_jpeg_pixels(const std::string& jpeg);

// WebP: lossy or lossless, with the alpha given (one byte a pixel) or none.
std::string encode_webp(const RgbPicture& picture, bool lossless, const std::vector<uint8_t>& alpha = {});
// The pixels libwebp gives, alpha over black.
RgbPicture decode_webp_pixels(const std::string& webp);

// A value weighted by its opacity: what a screen without transparency shows
// of it over black.
constexpr uint8_t over_black_value(uint32_t value, uint32_t alpha) { return uint8_t((value * alpha + 127) / 255); }
