// A terminal emulator (libvterm) to read back what a terminal was sent, and
// the script's text dump read as rows of characters and colour digits.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pavo_test {

// A terminal of `rows` x `columns` fed with bytes, as a person's terminal would be.
struct TerminalEmulator {
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt;
    VTermScreen* screen;
    int rows, columns;

    explicit TerminalEmulator(int rows = 25, int columns = 80);
    void feed(const std::string& bytes);
    VTermScreenCell cell(int row, int column) const;
    // The characters of a row as UTF-8 (an empty cell as a space).
    std::string text(int row) const;
    std::array<uint8_t, 3> rgb(VTermColor colour) const;
    VTermPos cursor() const;
};

// The characters of a row of UTF-8 text, one string a cell.
std::vector<std::string> cells_of(const std::string& row);
// A row of a screen's text (rows end in newlines; the first is 0), and the
// last row that is not empty (a shell's prompt, once it reads again).
std::string row_of(const std::string& screen, int row);
std::string last_line(const std::string& screen);

// What `dump text FILE` writes: a header, the rows of characters, then
// "foreground" and "background" and a hex digit a cell for each.
struct TextDump {
    std::vector<std::string> lines;
    int rows = 25;
    explicit TextDump(const std::string& text);
    const std::string& characters(int row) const { return lines[size_t(1 + row)]; }
    int foreground(int row, int column) const { return digit(lines[size_t(2 + rows + row)][size_t(column)]); }
    int background(int row, int column) const { return digit(lines[size_t(3 + 2 * rows + row)][size_t(column)]); }
    // Attribute bit 7 blinks (the header says so): the background has three bits.
    bool blinks() const { return !lines.empty() && lines[0].find(", bit 7 blinks") != std::string::npos; }
    int background_colour(int row, int column) const { return background(row, column) & (blinks() ? 7 : 15); }
    static int digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
};

}  // namespace pavo_test
