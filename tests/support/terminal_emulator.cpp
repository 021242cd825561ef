/*
 * Wraps libvterm so that tests can feed it terminal output and read back characters, colours and
 * the cursor, and splits captured screen text into rows and cells. Bytes enter through feed and
 * change the state inside vt; the reading methods query that state, with text built on cell. The
 * free functions and TextDump work on plain strings and need no emulator.
 */
#include "terminal_emulator.h"

#include <sstream>

namespace pavo_test {

TerminalEmulator::TerminalEmulator(int rows_, int columns_)
    : vt(vterm_new(rows_, columns_), vterm_free), rows(rows_), columns(columns_)
{
    // Without UTF-8 mode libvterm would read the bytes of a multi-byte character one by one.
    vterm_set_utf8(vt.get(), 1);
    // The screen belongs to vt and is freed with it, so it is never released separately.
    screen = vterm_obtain_screen(vt.get());
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
}

void TerminalEmulator::feed(const std::string& bytes) { vterm_input_write(vt.get(), bytes.data(), bytes.size()); }

VTermScreenCell TerminalEmulator::cell(int row, int column) const
{
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
    return c;
}

std::string TerminalEmulator::text(int row) const
{
    std::string s;
    for (int column = 0; column < columns; ++column) {
        // Only the cell's first code point is used, so combining marks are left out.
        const uint32_t u = cell(row, column).chars[0];
        const uint32_t cp = u ? u : ' ';
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | cp >> 6);
            s += char(0x80 | (cp & 0x3F));
        } else {
            // U+2588, a full block, becomes E2 96 88.
            s += char(0xE0 | cp >> 12);
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

std::array<uint8_t, 3> TerminalEmulator::rgb(VTermColor colour) const
{
    // The conversion works in place on the by-value copy and resolves palette indexes to RGB.
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

VTermPos TerminalEmulator::cursor() const
{
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &p);
    return p;
}

std::vector<std::string> cells_of(const std::string& row)
{
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        // Bytes of the form 10xxxxxx continue a character, so they stay with the byte before them.
        size_t n = 1;
        while (i + n < row.size() && (uint8_t(row[i + n]) & 0xC0) == 0x80) ++n;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

std::string row_of(const std::string& screen, int row)
{
    std::istringstream rows(screen);
    std::string line;
    for (int r = 0; r <= row && std::getline(rows, line);) ++r;
    return line;
}

std::string last_line(const std::string& screen)
{
    // Trailing newlines are skipped but spaces are kept: "a\n$ \n\n" gives "$ ".
    const size_t end = screen.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t start = screen.rfind('\n', end);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return screen.substr(from, end + 1 - from);
}

TextDump::TextDump(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // Three lines are the header and the two headings, the rest three equal blocks: 78 lines give
    // 25 rows.
    rows = lines.size() >= 3 ? int(lines.size() - 3) / 3 : 0;
}

}  // namespace pavo_test
