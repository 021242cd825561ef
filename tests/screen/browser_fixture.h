// The browser's and the output name's units on a freshly booted machine:
// drive C: is a fresh temporary directory (C:\ the start directory, both
// paths C:\), the text screen is mode 3 cleared to white on blue, and a
// script of timed keys, clicks and dumps feeds the keyboard and the mouse.
#pragma once

#include "screen_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Script lines that type into a field once its keyboard flush is over:
// `clear` Del keys, then `text` (as typed, backslashes and all), then Enter.
std::string typed_into_field(const std::string& text, int clear = 0);

struct BrowserTest : ::testing::Test {
    std::filesystem::path root;   // host directory of C:; dumps land in root/dumps

    void SetUp() override;
    void TearDown() override;

    // Boots again with the script ("" none; "@" stands for the dump
    // directory) and `extra_drives` after C: ("A=/x"), as a run with or
    // without a mouse driver.
    void boot(const std::string& script = "", bool mouse = true, const std::string& extra_drives = "");

    std::filesystem::path host(const std::string& relative) const { return root / relative; }
    void write_file(const std::string& relative, const std::string& contents = "") const;
    // A loadable 24-bit TARGA picture of width x height.
    void write_targa(const std::string& relative, int width = 4, int height = 3) const;
    // A text dump the script wrote as @/NAME.txt.
    ScreenDump dump(const std::string& name) const;

    // The text screen as it stands now: `length` characters from (row, column).
    static std::string cells(int row, int column, int length);
    // True when every cell of the run shows fg on bg.
    static bool coloured(int row, int column, int length, int fg, int bg);
};
