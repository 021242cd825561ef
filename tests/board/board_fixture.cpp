/*
 * Gives each board test a booted machine on its own temporary directory, and builds 16-bit
 * pictures in memory for write_file to put there. Pixel values encode their row and column, so a
 * test can tell from the frame buffer which stored row a line holds.
 */
#include "board_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>

void BoardTest::SetUp()
{
    static std::mt19937_64 seed{std::random_device{}()};
    dir = std::filesystem::temp_directory_path() / ("pavo_board_" + std::to_string(seed()));
    std::filesystem::create_directories(dir);
    // The environment outlives a test, so settings are cleared before boot().
    unsetenv("EV680");
    unsetenv("TSTAMP");
    config.start_directory = dir.string();
    boot();
}

void BoardTest::TearDown()
{
    unsetenv("EV680");
    unsetenv("TSTAMP");
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void BoardTest::boot() { fresh_machine(config); }

void BoardTest::write_file(const std::string& name, const Bytes& bytes) const
{
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put_word(Bytes& b, uint16_t word)
{
    // Low byte first: 0x1234 is stored as 34, 12.
    b.push_back(uint8_t(word));
    b.push_back(uint8_t(word >> 8));
}

Bytes pix_header(uint8_t image_type, uint16_t width, uint16_t height, bool top_down, uint8_t id_length)
{
    Bytes b = {id_length, 0, image_type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_word(b, width);
    put_word(b, height);
    b.push_back(16);
    b.push_back(top_down ? 0x20 : 0x00);
    b.resize(b.size() + id_length, 'i');
    return b;
}

// Row modulo 63 lies above nine column bits: row 1, column 2 gives 515, and the largest value is
// 0x7E00. Row 63 repeats row 0.
uint16_t test_pixel(int row, int x) { return uint16_t(((row % 63) << 9 | (x & 0x1FF)) + 1); }

Bytes uncompressed_pix(uint16_t width, uint16_t height, bool top_down)
{
    Bytes b = pix_header(2, width, height, top_down);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) put_word(b, test_pixel(row, x));
    return b;
}
