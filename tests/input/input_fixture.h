// Shared pieces of the picture input tests: a machine whose drive C: is a
// fresh temporary directory, TARGA files built byte by byte, a small
// run-length encoder, and the pixels each test picture stands for.
#pragma once

#include "input/picture_reader.h"
#include "machine_fixture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The 18 header bytes, little-endian, field by field.
Bytes header_bytes(const TargaHeader& h);
// Header, identification field, colour map and pixel data one after another.
Bytes targa_file(const TargaHeader& h, const Bytes& id, const Bytes& map, const Bytes& data);

// Run-length packets for a stream of `pixel_bytes`-byte pixels: runs of two
// or more equal pixels become run packets, the rest raw packets, both at
// most 128 pixels; packets run on across rows as the format allows.
Bytes rle_encode(const Bytes& pixels, int pixel_bytes);

// A test picture: a width x height grid of pixels given by how the reader
// must serve them, and the stored bytes that stand for them.
struct TestPicture {
    TargaHeader header{};
    Bytes id, map, stored;            // stored: rows in file order, packed when run-length
    std::vector<SourcePixel> expect;  // row 0 (bottom) first, then upward
    SourcePixel at(int x, int y) const { return expect[size_t(y) * header.width + size_t(x)]; }
    Bytes file() const { return targa_file(header, id, map, stored); }
};

// Kinds of test picture, one per accepted type, depth and map entry size.
struct PictureKind {
    const char* name;
    uint8_t image_type;
    uint8_t pixel_depth;
    uint8_t map_entry_size;           // 0: no colour map
};

// One of each kind the reader accepts, the run-length kinds last.
inline constexpr PictureKind PICTURE_KINDS[] = {
    {"mapped, 24-bit map", 1, 8, 24},
    {"mapped, 16-bit map", 1, 8, 16},
    {"true colour 16", 2, 16, 0},
    {"true colour 24", 2, 24, 0},
    {"true colour 32", 2, 32, 0},
    {"grey", 3, 8, 0},
    {"run-length mapped, 24-bit map", 9, 8, 24},
    {"run-length mapped, 16-bit map", 9, 8, 16},
    {"run-length true colour 16", 10, 16, 0},
    {"run-length true colour 24", 10, 24, 0},
    {"run-length true colour 32", 10, 32, 0},
    {"run-length grey", 11, 8, 0},
};

// Builds a picture of the kind with pixel values that differ from column to
// column and row to row and contain runs (also runs that cross rows).
TestPicture make_picture(const PictureKind& kind, int width, int height, bool top_down, int id_length = 0);

// A machine with C: on a fresh temporary directory and a picture list entry selected.
struct InputTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override;
    void TearDown() override;
    // Boots again with a script of timed keys and dumps (the same C: directory).
    void boot_with_script(const std::string& script);
    // Row `row` of a text dump written by a script's "dump text FILE", one
    // character a cell, anything outside ASCII shown as '#'.
    std::string dumped_row(const std::string& file, int row) const;
    void write_file(const std::string& name, const Bytes& bytes) const;
    Bytes read_file(const std::string& name) const;
    bool exists(const std::string& name) const;
    // picture_name := name, then picture_open into colour_map_buffer.
    int16_t open_picture(const char* name);
    // The bytes of the open picture's work file, read through its handle
    // (the file has no name), the handle's position kept.
    Bytes work_file_bytes() const;
};
