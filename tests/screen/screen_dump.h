// Text screens as the scripted runs dump them, and a readable form of them
// for the expected screens kept with the tests: the characters in a frame of
// row numbers, then one letter per cell for its colours with a legend that
// names each pair (foreground on background). Screens are compared cell by
// cell: character, foreground and background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenDump {
    std::string mode;                  // "mode 03h, 80 x 25"; empty when the display showed graphics
    int rows = 0, columns = 0;
    std::vector<std::string> cells;    // each cell's character as UTF-8, row by row
    std::vector<uint8_t> fg, bg;

    const std::string& at(int row, int column) const { return cells[size_t(row * columns + column)]; }
    uint8_t fg_at(int row, int column) const { return fg[size_t(row * columns + column)]; }
    uint8_t bg_at(int row, int column) const { return bg[size_t(row * columns + column)]; }
    // `length` characters from (row, column) on.
    std::string text(int row, int column, int length) const;
    // How many cells show `character` in fg on bg (a negative colour matches any).
    int count(const std::string& character, int fg = -1, int bg = -1) const;
};

// The dump a script's "dump text FILE" wrote. False with `error` set when it is not one.
bool parse_screen_dump(const std::string& text, ScreenDump& screen, std::string& error);
// The readable form, and back.
std::string readable_screen(const ScreenDump& screen);
bool parse_readable_screen(const std::string& text, ScreenDump& screen, std::string& error);
// Empty when both are the same cell for cell, else the first `limit`
// differing cells, one a line ("row 5 column 3: 'A' 0 on 7, expected 'B' F on 1").
std::string screen_differences(const ScreenDump& expected, const ScreenDump& actual, int limit = 12);

// Compares `actual` with the expected screen tests/data/screens/NAME.txt.
// With PAVO_WRITE_SCREENS=1 in the environment the expected screen is
// written from `actual` instead (review it before committing). Empty when equal.
std::string compare_with_expected(const std::string& name, const ScreenDump& actual);
