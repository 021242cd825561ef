// Shared pieces of the board tests: a machine with drive C: on a fresh
// temporary directory, EV680 and TSTAMP cleared, and board pictures built
// byte by byte.
#pragma once

#include "machine_fixture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct BoardTest : ::testing::Test {
    std::filesystem::path dir;
    MachineConfig config;          // change it, then boot()
    void SetUp() override;
    void TearDown() override;
    void boot();
    void write_file(const std::string& name, const Bytes& bytes) const;
};

// A 16-bit TARGA header of type 2 or 10, bit 5 of the descriptor from `top_down`.
Bytes pix_header(uint8_t image_type, uint16_t width, uint16_t height, bool top_down, uint8_t id_length = 0);
// The pixel a test picture holds at stored row `row`, column x (never 0, bit 15 clear).
uint16_t test_pixel(int row, int x);
// An uncompressed picture of test pixels, rows as stored.
Bytes uncompressed_pix(uint16_t width, uint16_t height, bool top_down);
void put_word(Bytes& b, uint16_t word);
