// The photo decoders and what they hand on. Each decoder reads one format
// through its reference library and gives the stored picture a row at a
// time, top row first, as 8-bit colours: palette and grey
// expanded, 16-bit samples by their high byte, transparent parts over black.
// The rows come blue, green, red, the order the TARGA stores, so that
// they go to it as they are. Orientation and the colour profile are the
// caller's (photo.cpp).
#pragma once

#include "platform/photo.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PhotoStart {
    uint32_t width = 0, height = 0;   // as stored
    int orientation = 1;              // EXIF orientation 1..8
    std::vector<uint8_t> icc;         // the embedded colour profile, empty when none
};

struct PhotoSink {
    // The header, before any pixel is decoded. False stops the decoder: the
    // header was all that was wanted, or the picture is refused (`why` of
    // the result set by the sink).
    virtual bool begin(const PhotoStart& start) = 0;
    // The next stored row, width x 3 bytes blue, green, red; the sink may change them.
    virtual void row(uint8_t* bgr) = 0;
    // Part of stored row `y` (0 the top), for a decoder that gives a row in
    // parts (an interlaced PNG's passes): `count` pixels blue, green, red,
    // at columns first, first + step, ...; the row keeps its other pixels.
    // The rows count as given only once rows_given() says so.
    virtual void pixels(uint32_t y, uint32_t first, uint32_t step, const uint8_t* bgr, uint32_t count) = 0;
    // The picture's first `n` stored rows are complete (after pixels()), or,
    // with 0, the rows handed on so far are void: the decoder found the
    // picture broken after all and gives none.
    virtual void rows_given(uint32_t n) = 0;
    // Room for the decoder's own data in the work file, past the picture's
    // rows: bytes at offsets from 0, reading as 0 until written.
    virtual void scratch_write(uint64_t at, const uint8_t* bytes, size_t n) = 0;
    virtual void scratch_read(uint64_t at, uint8_t* bytes, size_t n) = 0;
    // The longest side a square picture within the limits may have, for a
    // decoder that can be told only a side before it reads the file.
    virtual uint32_t largest_square_side() const = 0;
    virtual ~PhotoSink() = default;
};

struct PhotoResult {
    bool begun = false;          // begin() was called and took the picture
    bool ends_early = false;     // the data ran out (the file is cut short)
    uint32_t rows = 0;           // rows handed on
    std::string why;             // what stopped the decoder, in its words ("" when nothing did)
};

// Memory a decoder may take for a picture it has to hold whole.
constexpr uint64_t PHOTO_DECODER_MEMORY = uint64_t(512) << 20;

void decode_png(std::FILE* in, PhotoSink& sink, PhotoResult& result);
void decode_jpeg(std::FILE* in, PhotoSink& sink, PhotoResult& result);
void decode_webp(const uint8_t* data, size_t size, PhotoSink& sink, PhotoResult& result);
void decode_heif(const uint8_t* data, size_t size, PhotoSink& sink, PhotoResult& result);

// The orientation (1..8) an EXIF block gives (a TIFF header and its first
// directory; a leading "Exif\0\0" is skipped), 1 when it gives none.
int exif_orientation(const uint8_t* data, size_t size);

// Sets `result.why` to the library's reason when it could not be loaded.
struct LazyLibrary;
bool photo_library_missing(const LazyLibrary& library, PhotoResult& result);

// Alpha over black: a sample weighted by its pixel's opacity, rounded.
constexpr uint8_t over_black(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 127) / 255); }
