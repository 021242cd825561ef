/*
 * Turns text screens into comparable data and back. There are two text forms: the raw dump, with a
 * grid of characters followed by two grids of hex colour digits, and the readable form kept as
 * expected screens, with one letter per colour pair and a legend. Both parsers fill the same
 * ScreenDump, whose characters, foregrounds and backgrounds are parallel lists in row order.
 * compare_with_expected joins the parts: it reads the expected file, lists the differing cells and
 * adds the actual screen in readable form. The parsers report failure by returning false with a
 * message in error, and the screen may then be partly filled.
 */
#include "screen_dump.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The position in the list is the colour number, 0 to 15. The names serve only the human reader of
// a legend, since the parser takes the hex numbers and ignores the names.
const char* const COLOUR_NAMES[16] = {
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};
// The array also holds the terminating zero, so the number of usable letters is its size less one,
// 62.
const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Splits UTF-8 text into its characters.
std::vector<std::string> utf8_characters(const std::string& line)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would
        // pass for ASCII.
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The first byte alone tells the length: 0xE2, which begins the down arrow E2 86 93, lies
        // between 0xE0 and 0xF0 and gives 3. If the line ends inside a character, substr returns
        // what is left and the loop ends.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

// Anything but a hex digit gives -1, which the caller must test before it narrows the value to a
// byte.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A final newline does not produce an additional empty line, so the parsers can count lines from
// the front of the text.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads the heading that both forms share after their different prefixes. The whole rest of the
// line is kept as the mode, so readable_screen can write it out again unchanged. From "mode 3h, 80
// x 25" the mode number is matched but not stored, which is why two conversions mean success. A
// heading without a text size is taken as graphics and leaves the mode empty.
bool read_mode(const std::string& line, const std::string& prefix, ScreenDump& screen, std::string& error)
{
    if (line.rfind(prefix, 0) != 0) {
        error = "not a text screen: " + line;
        return false;
    }
    screen.mode = line.substr(prefix.size());
    if (std::sscanf(screen.mode.c_str(), "mode %*xh, %d x %d", &screen.columns, &screen.rows) != 2) {
        error = "the display showed graphics: " + line;
        screen.mode.clear();
        return false;
    }
    return true;
}

std::string describe(const ScreenDump& s, int row, int column)
{
    char colours[16];
    std::snprintf(colours, sizeof colours, "%X on %X", s.fg_at(row, column), s.bg_at(row, column));
    return "'" + s.at(row, column) + "' " + colours;
}

}  // namespace

// Length counts screen cells, not bytes, as a cell may hold a character of several bytes. The text
// is cut at the right edge, so it can have fewer cells than asked for.
std::string ScreenDump::text(int row, int column, int length) const
{
    std::string out;
    for (int c = column; c < column + length && c < columns; ++c) out += at(row, c);
    return out;
}

// A negative colour matches every colour, so a character can be counted whatever its foreground or
// background.
int ScreenDump::count(const std::string& character, int want_fg, int want_bg) const
{
    int n = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == character && (want_fg < 0 || fg[i] == want_fg) && (want_bg < 0 || bg[i] == want_bg)) ++n;
    return n;
}

bool parse_screen_dump(const std::string& text, ScreenDump& screen, std::string& error)
{
    screen = ScreenDump{};
    std::vector<std::string> lines = lines_of(text);
    // read_mode sets its own message, but it is not called for an empty text, so that case gets
    // its message here.
    if (lines.empty() || !read_mode(lines[0], "PAVO text screen: ", screen, error)) {
        if (lines.empty()) error = "empty dump";
        return false;
    }
    const size_t rows = size_t(screen.rows);
    // One heading, the characters, and two colour grids with a title line each: a screen of 25
    // rows needs 78 lines. Checking this first keeps every index below inside the list.
    if (lines.size() < 1 + rows + 1 + rows + 1 + rows) {
        error = "the dump is cut short";
        return false;
    }
    for (size_t r = 0; r < rows; ++r) {
        std::vector<std::string> row = utf8_characters(lines[1 + r]);
        if (int(row.size()) != screen.columns) {
            error = "row " + std::to_string(r) + " is not " + std::to_string(screen.columns) + " characters";
            return false;
        }
        screen.cells.insert(screen.cells.end(), row.begin(), row.end());
    }
    for (int plane = 0; plane < 2; ++plane) {
        // Index of the grid's title line. With 25 rows, "foreground" is at index 26 and
        // "background" at 26 + 26 = 52.
        size_t first = 1 + rows + size_t(plane) * (rows + 1);
        if (lines[first] != (plane == 0 ? "foreground" : "background")) {
            error = "no colour grid at line " + std::to_string(first + 1);
            return false;
        }
        std::vector<uint8_t>& out = plane == 0 ? screen.fg : screen.bg;
        for (size_t r = 0; r < rows; ++r)
            for (char c : lines[first + 1 + r]) {
                int v = hex_digit(c);
                if (v < 0) {
                    error = "bad colour digit in line " + std::to_string(first + 2 + r);
                    return false;
                }
                out.push_back(uint8_t(v));
            }
    }
    // Equal sizes let one index address a cell's character and both its colours.
    if (screen.fg.size() != screen.cells.size() || screen.bg.size() != screen.cells.size()) {
        error = "the colour grids do not match the screen";
        return false;
    }
    return true;
}

// Colour pairs get their letters in the order they first appear, row by row from the top left, so
// equal screens always give equal text and the files can be compared as text too.
std::string readable_screen(const ScreenDump& s)
{
    std::ostringstream out;
    out << "screen: " << s.mode << "\n";
    for (int r = 0; r < s.rows; ++r) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d|", r);
        out << number << s.text(r, 0, s.columns) << "|\n";
    }
    std::map<int, char> letter_of;   // fg << 4 | bg
    std::vector<int> order;
    out << "colours\n";
    for (int r = 0; r < s.rows; ++r) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d|", r);
        out << number;
        for (int c = 0; c < s.columns; ++c) {
            // White on red, 15 and 4, becomes 0xF4 = 244. The legend splits it again with a shift
            // by 4 and a mask of 15.
            int pair = s.fg_at(r, c) << 4 | s.bg_at(r, c);
            auto found = letter_of.find(pair);
            if (found == letter_of.end()) {
                // More pairs than letters cannot happen with 16 x 16 colours and
                // 62 letters on one screen the program draws; '?' would show it.
                char letter = order.size() < sizeof LETTERS - 1 ? LETTERS[order.size()] : '?';
                found = letter_of.emplace(pair, letter).first;
                order.push_back(pair);
            }
            out << found->second;
        }
        out << "|\n";
    }
    out << "legend\n";
    // Walking the list instead of the map keeps the legend in letter order, while the map would
    // sort it by colour.
    for (int pair : order)
        out << letter_of[pair] << "  " << std::hex << std::uppercase << (pair >> 4) << " on " << (pair & 15)
            << std::dec << "  " << COLOUR_NAMES[pair >> 4] << " on " << COLOUR_NAMES[pair & 15] << "\n";
    return out.str();
}

bool parse_readable_screen(const std::string& text, ScreenDump& screen, std::string& error)
{
    screen = ScreenDump{};
    std::vector<std::string> lines = lines_of(text);
    if (lines.empty() || !read_mode(lines[0], "screen: ", screen, error)) {
        if (lines.empty()) error = "empty screen";
        return false;
    }
    const size_t rows = size_t(screen.rows);
    // With 25 rows, "colours" is at index 26, "legend" at 52, and the legend's entries start at
    // 53.
    if (lines.size() < 1 + rows + 1 + rows + 1 || lines[1 + rows] != "colours" || lines[2 + 2 * rows] != "legend") {
        error = "not a readable screen";
        return false;
    }
    std::map<char, std::pair<int, int>> legend;
    for (size_t i = 3 + 2 * rows; i < lines.size(); ++i) {
        int f, b;
        // Scanning starts after the letter, because a letter such as 'a' would itself be read as a
        // hex digit.
        if (lines[i].size() < 3 || std::sscanf(lines[i].c_str() + 1, " %x on %x", &f, &b) != 2) {
            error = "bad legend line: " + lines[i];
            return false;
        }
        legend[lines[i][0]] = {f, b};
    }
    for (size_t r = 0; r < rows; ++r) {
        std::vector<std::string> row = utf8_characters(lines[1 + r]);
        // "NN|" before the characters and "|" after them.
        if (int(row.size()) != screen.columns + 4) {
            error = "row " + std::to_string(r) + " is not " + std::to_string(screen.columns) + " characters";
            return false;
        }
        screen.cells.insert(screen.cells.end(), row.begin() + 3, row.end() - 1);
        const std::string& colours = lines[2 + rows + r];
        // The colour letters are single bytes, so the plain string size is the number of cells
        // plus the 4 characters of the frame: 84 for 80 columns.
        if (int(colours.size()) != screen.columns + 4) {
            error = "colour row " + std::to_string(r) + " has the wrong length";
            return false;
        }
        for (int c = 0; c < screen.columns; ++c) {
            auto found = legend.find(colours[size_t(3 + c)]);
            if (found == legend.end()) {
                error = "colour letter without legend in row " + std::to_string(r);
                return false;
            }
            screen.fg.push_back(uint8_t(found->second.first));
            screen.bg.push_back(uint8_t(found->second.second));
        }
    }
    return true;
}

// An empty result means equal screens. The mode text contains the size, so once the modes agree
// the same row and column exist on both screens.
std::string screen_differences(const ScreenDump& expected, const ScreenDump& actual, int limit)
{
    if (expected.mode != actual.mode) return "screen " + actual.mode + ", expected " + expected.mode + "\n";
    std::string out;
    int shown = 0, total = 0;
    for (int r = 0; r < actual.rows; ++r)
        for (int c = 0; c < actual.columns; ++c) {
            if (expected.at(r, c) == actual.at(r, c) && expected.fg_at(r, c) == actual.fg_at(r, c) &&
                expected.bg_at(r, c) == actual.bg_at(r, c))
                continue;
            ++total;
            // Every differing cell is counted but only the first ones up to the limit are
            // described: 30 differences with a limit of 20 give 20 lines and a last line with the
            // total of 30.
            if (shown++ < limit)
                out += "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + describe(actual, r, c) +
                       ", expected " + describe(expected, r, c) + "\n";
        }
    if (total > limit) out += "... " + std::to_string(total) + " cells differ\n";
    return out;
}

// Returns an empty string on a match and otherwise a message for the test to show. With
// PAVO_WRITE_SCREENS set to exactly 1 nothing is compared: the actual screen becomes the new
// expected file and the result counts as a match.
std::string compare_with_expected(const std::string& name, const ScreenDump& actual)
{
    const std::string path = std::string(PAVO_TEST_DATA) + "/screens/" + name + ".txt";
    const char* write = std::getenv("PAVO_WRITE_SCREENS");
    if (write && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << readable_screen(actual);
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "no expected screen " + path + " (PAVO_WRITE_SCREENS=1 writes it)";
    std::stringstream text;
    text << in.rdbuf();
    ScreenDump expected;
    std::string error;
    if (!parse_readable_screen(text.str(), expected, error)) return path + ": " + error;
    std::string differences = screen_differences(expected, actual);
    return differences.empty() ? "" : name + ":\n" + differences + "the screen as shown:\n" + readable_screen(actual);
}
