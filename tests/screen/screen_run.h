// The real pavo binary, run headless on the virtual clock with drive C: in a
// fresh temporary directory and a script of timed input; the text screens
// its script dumped, read back.
#pragma once

#include "screen_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct PavoRun {
    int status = -1;
    std::string output;   // standard output
    std::string errors;   // standard error
};

struct ScreenRun : ::testing::Test {
    std::filesystem::path root;   // C: is root/C; dumps land in root

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path drive_c(const std::string& name) const { return root / "C" / name; }
    void write_file(const std::filesystem::path& path, const std::string& contents) const;
    std::string read_file(const std::filesystem::path& path) const;
    // A 24-bit TARGA picture in C: (targa_ramp).
    void write_targa(const std::string& name, int width, int height) const;

    // Runs pavo with `arguments` and the script; "@" in the script stands for
    // the directory the dumps go to ("dump text @/start.txt").
    PavoRun run(const std::vector<std::string>& arguments, const std::string& script,
                const std::vector<std::string>& environment = {});
    // A text dump the script wrote as @/NAME.txt; fails the test when it is none.
    ScreenDump screen(const std::string& name) const;
};

// The pointer grid position of a text cell (8 x 8 pixels to a cell).
inline std::string cell_position(int row, int column)
{
    return std::to_string(column * 8) + " " + std::to_string(row * 8);
}

// Expects the screen to equal tests/data/screens/NAME.txt cell for cell.
#define EXPECT_SCREEN(name, dump) EXPECT_EQ(compare_with_expected(name, dump), "")
