// The terminal front end's whole stream, as pavo sends it to a terminal (a
// pseudo-terminal here): read back by a terminal emulator it is the text
// screen the program left, and a graphics mode becomes the picture kind the
// terminal said it has.
#include "pavo_process.h"
#include "test_pictures.h"
#include "terminal_emulator.h"

#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

using namespace pavo_test;

namespace {

std::array<uint8_t, 3> vga_colour(int value)
{
    // The VGA's text colours after a mode set (the default DAC of mode 3).
    static const std::array<std::array<uint8_t, 3>, 16> COLOURS = {{
        {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
        {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
        {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
        {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
    }};
    return COLOURS[size_t(value)];
}

// A text screen as lines, a cell at a time: its character and its colours
// as the terminal shows them. The cell `left_out` is written as "*".
using Colour = std::array<uint8_t, 3>;
template <typename Cell>
std::vector<std::string> rows_from(Cell cell, int row_count, VTermPos left_out)
{
    std::vector<std::string> rows;
    char colours[32];
    for (int row = 0; row < row_count; ++row) {
        std::string line;
        for (int column = 0; column < 80; ++column) {
            if (row == left_out.row && column == left_out.col) {
                line += " *";
                continue;
            }
            std::string character;
            Colour fg, bg;
            cell(row, column, character, fg, bg);
            std::snprintf(colours, sizeof colours, "%02x%02x%02x/%02x%02x%02x", fg[0], fg[1], fg[2], bg[0], bg[1], bg[2]);
            line += " " + character + colours;
        }
        rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> rows_of(const TerminalEmulator& e, VTermPos left_out = {-1, -1})
{
    return rows_from(
        [&](int row, int column, std::string& character, Colour& fg, Colour& bg) {
            const std::vector<std::string> cells = cells_of(e.text(row));
            character = size_t(column) < cells.size() ? cells[size_t(column)] : "?";
            const VTermScreenCell c = e.cell(row, column);
            fg = e.rgb(c.fg);
            bg = e.rgb(c.bg);
        },
        25, left_out);
}

// The same for a text dump, in the VGA's colours (the background's bit 3 is
// brightness, or blinking where the dump says bit 7 blinks).
std::vector<std::string> rows_of(const TextDump& dump, VTermPos left_out = {-1, -1})
{
    return rows_from(
        [&](int row, int column, std::string& character, Colour& fg, Colour& bg) {
            const std::vector<std::string> cells = cells_of(dump.characters(row));
            character = size_t(column) < cells.size() ? cells[size_t(column)] : "?";
            fg = vga_colour(dump.foreground(row, column));
            bg = vga_colour(dump.background_colour(row, column));
        },
        dump.rows, left_out);
}

// The rows that differ, each as "row N: terminal | dump".
std::string differences(const std::vector<std::string>& terminal, const std::vector<std::string>& dump)
{
    std::string out;
    for (size_t row = 0; row < std::max(terminal.size(), dump.size()); ++row) {
        const std::string t = row < terminal.size() ? terminal[row] : "", d = row < dump.size() ? dump[row] : "";
        if (t == d) continue;
        size_t at = 0;
        while (at < t.size() && at < d.size() && t[at] == d[at]) ++at;
        out += "row " + std::to_string(row) + " from byte " + std::to_string(at) + ": terminal \"" + t.substr(at, 40) +
               "\" dump \"" + d.substr(at, 40) + "\"\n";
    }
    return out;
}

// pavo at a pseudo-terminal of 80 x 25 on a PC without the board: the card
// warning screen, then the control screen; the terminal emulator fed as the
// bytes come.
struct ScreenRunAtPty {
    ScratchDirectory dir;
    TerminalEmulator emulator;
    std::optional<Running> run;

    void start(const std::string& script)
    {
        write_file(dir.path / "run.scr", script);
        Process p = pavo(dir.path, {},
                         {"PAVO_DISPLAY=terminal", "PAVO_BOARD=absent", "PAVO_SCRIPT=run.scr", "COLORTERM=truecolor"},
                         Given::pty);
        p.size = {25, 80};
        run.emplace(p);
        run->on_output = [this](const std::string& bytes) { emulator.feed(bytes); };
    }
    // Waits until `done` says so and the output has then been quiet for a
    // moment (the rest of the frame drawn).
    bool read_until(const std::function<bool()>& done) { return run->wait_for(done) && run->wait_for_quiet(); }
    void send(const std::string& bytes) { ASSERT_TRUE(run->send(bytes)); }
    int finish() { return run->finish(20); }
};

// A text dump once the run has written it whole (to its last row of digits).
std::optional<TextDump> whole_dump(const std::filesystem::path& path)
{
    TextDump dump(read_file(path));
    if (dump.rows != 25 || dump.lines.size() != size_t(3 + 3 * 25) || dump.lines.back().size() < 80) return std::nullopt;
    return dump;
}

// xterm's SGR reports of the pointer moved onto the EXIT button (row 24,
// columns 69..76; the report counts from 1), and of a click there.
const char MOVE_TO_EXIT[] = "\x1b[<35;71;25M";
const char CLICK_EXIT[] = "\x1b[<0;71;25M\x1b[<0;71;25m";

TEST(TerminalStream, AnEmulatorFedTheWholeStreamShowsTheTextScreen)
{
    ScreenRunAtPty run;
    // A dump of the warning while the program waits for its key, and one of
    // the control screen as the program ends.
    const std::string script = "wait 60\ndump text warning.txt\ndump text control.txt at end\n";
    run.start(script);
    ASSERT_TRUE(run.run->started());
    // The terminal shows the warning as the dump has it.
    const auto shows_warning = [&] {
        const std::optional<TextDump> dump = whole_dump(run.dir.path / "warning.txt");
        return dump && differences(rows_of(run.emulator), rows_of(*dump)) == "";
    };
    EXPECT_TRUE(run.read_until(shows_warning));
    const TextDump warning(read_file(run.dir.path / "warning.txt"));
    ASSERT_EQ(warning.rows, 25);
    EXPECT_NE(warning.characters(12).find("Possible Problem"), std::string::npos);
    EXPECT_EQ(differences(rows_of(run.emulator), rows_of(warning)), "");

    // The key: the control screen; the pointer put on EXIT, then a click there.
    const size_t drawn = run.run->output().size();
    run.send("x");
    // Ready once its mouse pointer shows where it starts (row 3, column 3).
    ASSERT_TRUE(run.read_until([&] { return cells_of(run.emulator.text(3))[3] == "↑"; }));
    EXPECT_NE(run.emulator.text(1).find("PAVO Ver 1.83"), std::string::npos);
    // The mouse pointer, drawn by the program as an arrow; it is taken off
    // the screen as the program ends, so the dump at the end lacks it.
    const VTermPos pointer{24, 70};
    const auto pointer_on_exit = [&] { return cells_of(run.emulator.text(pointer.row))[size_t(pointer.col)] == "↑"; };
    run.send(MOVE_TO_EXIT);
    EXPECT_TRUE(run.read_until(pointer_on_exit));
    EXPECT_EQ(cells_of(run.emulator.text(pointer.row))[size_t(pointer.col)], "↑");
    const std::vector<std::string> control = rows_of(run.emulator, pointer);
    run.send(CLICK_EXIT);
    EXPECT_EQ(run.finish(), 0);
    const TextDump at_end(read_file(run.dir.path / "control.txt"));
    ASSERT_EQ(at_end.rows, 25);
    EXPECT_NE(at_end.characters(24).find("EXIT"), std::string::npos);
    // EXIT gives the typed-name field (row 19) back its light grey after the
    // terminal's picture above was taken; every other row is as it was.
    std::vector<std::string> dumped = rows_of(at_end, pointer);
    std::vector<std::string> shown = control;
    dumped.erase(dumped.begin() + 19);
    shown.erase(shown.begin() + 19);
    EXPECT_EQ(differences(shown, dumped), "");

    // The terminal left the alternate screen it entered.
    EXPECT_NE(run.run->output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(run.run->output().find("\x1b[?1049l", drawn), std::string::npos);

    // A headless run of the same session dumps the same screens.
    ScratchDirectory headless;
    write_file(headless.path / "run.scr", script + "wait 1\nkey x\nwait 60\nclick 552 192\nwait 5\n");
    const PavoProcess alone = run_pavo(headless.path, {}, {"PAVO_BOARD=absent", "PAVO_SCRIPT=run.scr"});
    EXPECT_EQ(alone.status, 0) << alone.errors;
    EXPECT_EQ(read_file(headless.path / "warning.txt"), read_file(run.dir.path / "warning.txt")) << alone.errors;
    EXPECT_EQ(read_file(headless.path / "control.txt"), read_file(run.dir.path / "control.txt")) << alone.errors;
}

TEST(TerminalStream, GraphicsModesArePicturesOfTheKindTheTerminalHas)
{
    struct Case {
        const char* terminal;
        std::string answer;     // to the graphics query
        std::string picture;    // what the picture is sent as
    };
    const Case cases[] = {
        {"sixel", "\x1b[?62;4;22c", "\x1bP[0-9;]*q"},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T"},
        {"neither", "\x1b[?62;22c", "\xe2\x96[\x80\x84]"},   // half blocks
    };
    // A person at the terminal, on the real clock: the picture is shown while it converts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        ScratchDirectory dir;
        write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
        const PavoProcess run = run_pavo_at_terminal(dir.path, {"PIC.TGA", "M9", "F3"}, {{"\x1b[c", c.answer}}, 30,
                                                     {"PAVO_DISPLAY=terminal", "COLORTERM=truecolor", "PAVO_CLOCK=real"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::regex_search(run.output, std::regex(c.picture))) << testing::PrintToString(run.output.substr(0, 400));
        EXPECT_EQ(read_file(dir.path / "PIC.gif").substr(0, 6), "GIF87a");
    }
}

// The distinct colours of a kitty picture: the base64 payloads of its
// chunks ("ESC _ G keys ; payload ESC \"), joined and read as RGB or RGBA
// pixels as its f key says.
size_t kitty_colours(const std::string& stream)
{
    static const std::string B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string payload;
    int bytes_per_pixel = 4;
    for (size_t at = stream.find("\x1b_G"); at != std::string::npos; at = stream.find("\x1b_G", at + 1)) {
        const size_t end = stream.find("\x1b\\", at);
        const size_t semicolon = stream.find(';', at);
        if (end == std::string::npos || semicolon == std::string::npos || semicolon > end) continue;
        const std::string keys = stream.substr(at + 3, semicolon - at - 3);
        if (keys.find("f=24") != std::string::npos) bytes_per_pixel = 3;
        if (keys.find("a=q") != std::string::npos) continue;   // the query, not the picture
        payload += stream.substr(semicolon + 1, end - semicolon - 1);
    }
    std::string pixels;
    uint32_t bits = 0;
    int held = 0;
    for (char c : payload) {
        const size_t v = B64.find(c);
        if (v == std::string::npos) continue;
        bits = bits << 6 | uint32_t(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            pixels += char((bits >> held) & 0xFF);
        }
    }
    std::set<uint32_t> colours;
    for (size_t i = 0; i + size_t(bytes_per_pixel) <= pixels.size(); i += size_t(bytes_per_pixel))
        colours.insert(uint32_t(uint8_t(pixels[i])) << 16 | uint32_t(uint8_t(pixels[i + 1])) << 8 | uint8_t(pixels[i + 2]));
    return colours.size();
}

// The distinct colours a sixel picture defines ("#n;2;r;g;b").
size_t sixel_colours(const std::string& stream)
{
    std::set<std::string> colours;
    const std::regex define("#[0-9]+;2;([0-9]+;[0-9]+;[0-9]+)");
    for (auto it = std::sregex_iterator(stream.begin(), stream.end(), define); it != std::sregex_iterator(); ++it)
        colours.insert((*it)[1]);
    return colours.size();
}

// A sixel or kitty picture carries its own colours: a 256-colour VGA
// picture keeps them in a terminal whose text has only 16 (TERM=xterm,
// no COLORTERM), so palette tuning shows.
TEST(TerminalStream, SixelAndKittyPicturesHaveTheDisplaysOwnColours)
{
    struct Case {
        const char* terminal;
        std::string answer;
        size_t (*colours)(const std::string&);
    };
    const Case cases[] = {
        {"sixel", "\x1b[?62;4;22c", sixel_colours},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", kitty_colours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        ScratchDirectory dir;
        write_file(dir.path / "PIC.TGA", targa_ramp(320, 200));
        const PavoProcess run = run_pavo_at_terminal(dir.path, {"PIC.TGA", "M6", "F3"}, {{"\x1b[c", c.answer}}, 30,
                                                     {"PAVO_DISPLAY=terminal", "TERM=xterm", "COLORTERM=",
                                                      "PAVO_CLOCK=real"});
        EXPECT_EQ(run.status, 0);
        EXPECT_GT(c.colours(run.output), 64u) << "more than the 16 text colours, more than EGA's 64";
    }
}

// A sixel picture is the 4:3 box's size to within a cell (the terminal's
// own cells, or cells taken as 10 x 20 where it does not say), and leaves
// the last row free, so that the cursor below it does not scroll the screen.
TEST(TerminalStream, ASixelPictureIsTheSizeOfItsBox)
{
    struct Case {
        const char* what;
        pavo_test::TerminalSize size;
        int cell_w, cell_h;
    };
    const Case cases[] = {
        {"cells of 10 x 16 dots", {25, 80, 800, 400}, 10, 16},
        {"a terminal that gives no dots", {25, 80, 0, 0}, 10, 20},
        {"a large terminal", {40, 120, 1200, 800}, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
        const PavoProcess run =
            run_pavo_at_terminal(dir.path, {"PIC.TGA", "M6", "F3"}, {{"\x1b[c", "\x1b[?62;4;22c"}}, 30,
                                 {"PAVO_DISPLAY=terminal", "PAVO_CLOCK=real"}, c.size);
        EXPECT_EQ(run.status, 0);
        std::smatch raster;
        ASSERT_TRUE(std::regex_search(run.output, raster, std::regex("\"1;1;([0-9]+);([0-9]+)")));
        const int width = std::stoi(raster[1]), height = std::stoi(raster[2]);
        const TerminalBox box = terminal_picture_box(c.size.rows - 1, c.size.columns, c.size.x_pixels ? c.cell_w : 0,
                                                     c.size.y_pixels ? c.cell_h : 0);
        EXPECT_LE(std::abs(width - box.columns * c.cell_w), c.cell_w) << width;
        EXPECT_LE(std::abs(height - box.rows * c.cell_h), c.cell_h) << height;
        EXPECT_LT(box.row + box.rows, c.size.rows) << "the last row is free";
    }
}

// xterm opens at 80 x 24: it is asked to grow to 80 x 25 (its window size
// request) before the run says the terminal is too small.
TEST(TerminalStream, ATerminalOneRowShortIsAskedToGrow)
{
    ScratchDirectory dir;
    write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
    const PavoProcess run = run_pavo_at_terminal(dir.path, {"PIC.TGA", "M6", "F3"}, {}, 30,
                                                 {"PAVO_DISPLAY=terminal", "PAVO_CLOCK=real"}, {24, 80, 0, 0});
    EXPECT_EQ(run.status, 0);
    const size_t asked = run.output.find("\x1b[8;25;80t");
    ASSERT_NE(asked, std::string::npos) << testing::PrintToString(run.output.substr(0, 300));
    const size_t told = run.output.find("PAVO needs a terminal of at least 80 x 25.");
    ASSERT_NE(told, std::string::npos);
    EXPECT_LT(asked, told);
    EXPECT_EQ(run.output.find("\x1b[8;", asked + 1), std::string::npos) << "asked once";
}

// A note about a file the PC looked for in vain is printed after the screen
// has closed, on a line of its own after the run's text, as a headless run
// prints it at once.
TEST(TerminalStream, ABatchRunsNoteIsPrintedOnceTheScreenHasClosed)
{
    const std::string NOTE = "pavo: \"pavo.dac\" was not found: the colours are the default palette's";
    const std::vector<std::string> arguments = {"PIC.TGA", "M6", "F3", "o5"};   // colours from pavo.dac
    ScratchDirectory dir, headless;
    write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
    write_file(headless.path / "PIC.TGA", targa_ramp(64, 48));
    const PavoProcess run = run_pavo_at_terminal(dir.path, arguments, {}, 30, {"PAVO_DISPLAY=terminal"});
    EXPECT_EQ(run.status, 0);
    // The screen closed: the alternate screen left and the title given back.
    const std::string CLOSE = "\x1b[?1049l\x1b[23;0t";
    const size_t closed = run.output.rfind(CLOSE);
    ASSERT_NE(closed, std::string::npos);
    const size_t note = run.output.find(NOTE, closed);
    ASSERT_NE(note, std::string::npos) << testing::PrintToString(run.output.substr(closed));
    EXPECT_TRUE(note == closed + CLOSE.size() || run.output[note - 1] == '\n');
    EXPECT_EQ(run.output.substr(note + NOTE.size(), 2), "\r\n");   // the terminal's line end

    const PavoProcess alone = run_pavo(headless.path, arguments);
    EXPECT_EQ(alone.status, 0) << alone.errors;
    EXPECT_NE(alone.output.find(NOTE + "\n"), std::string::npos) << alone.output;
    EXPECT_EQ(read_file(dir.path / "PIC.gif"), read_file(headless.path / "PIC.gif"));
}

}  // namespace
