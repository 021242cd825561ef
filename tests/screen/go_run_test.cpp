// GO from the control screen, as a user's whole session: a picture picked
// from the list, converted in mode 9, its colours turned with F2 and Alt-F4,
// saved with S as GIF; converted again in mode 5 and saved as PCX; EXIT. Each
// file holds what the monitor showed at the save, PAVO.PRM keeps the
// session's settings, and the next start shows them. Then a conversion
// aborted with A and one saved early with S.
#include "screen_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An RGB picture as netpbm decodes it, rows top to bottom.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Runs a netpbm decoder on `file` and reads its binary PPM.
Rgb decode(const std::string& decoder, const std::filesystem::path& file)
{
    Rgb out;
    std::string command = decoder + " '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    int maxval = 0;
    if (std::fscanf(pipe, "P6 %d %d %d", &out.width, &out.height, &maxval) == 3 && maxval == 255) {
        std::fgetc(pipe);
        out.pixels.resize(size_t(out.width) * size_t(out.height) * 3);
        if (std::fread(out.pixels.data(), 1, out.pixels.size(), pipe) != out.pixels.size()) out = Rgb{};
    } else {
        out = Rgb{};
    }
    pclose(pipe);
    return out;
}

// The files hold 6-bit colour components times 4, the monitor shows them
// times 255 / 63.
uint8_t monitor_component(uint8_t file_component) { return uint8_t((file_component / 4) * 255 / 63); }

// Cells of the file that differ from the monitor, the file lying at the
// bottom left of the screen (the writers save the rows that were drawn).
long differences_from_monitor(const Rgb& file, const Rgb& monitor)
{
    if (file.width == 0 || file.width > monitor.width || file.height > monitor.height) return -1;
    const int top = monitor.height - file.height;
    long n = 0;
    for (int y = 0; y < file.height; ++y)
        for (int x = 0; x < file.width; ++x)
            for (int k = 0; k < 3; ++k)
                if (monitor_component(file.at(x, y)[k]) != monitor.at(x, top + y)[k]) {
                    ++n;
                    break;
                }
    return n;
}

// Clicks on text cells, each followed by time for its handler.
std::string click_cell(int row, int column, int wait = 40)
{
    return "click " + cell_position(row, column) + "\nwait " + std::to_string(wait) + "\n";
}
const std::string START = "wait 60\n";
const std::string LIST_FIRST = click_cell(8, 7);
const std::string OUTPUT_TYPE = click_cell(13, 30);
const std::string GO = click_cell(22, 70, 400);   // a conversion takes up to about 100 ticks of the clock
const std::string EXIT = click_cell(24, 70, 5);

using GoRun = ScreenRun;

TEST_F(GoRun, WholeSessionSavesWhatTheMonitorShowsAndKeepsTheSettings)
{
    write_targa("PIC.TGA", 160, 120);
    std::string script = START + LIST_FIRST + "dump text @/picked.txt\n" + OUTPUT_TYPE + OUTPUT_TYPE +
                         click_cell(11, 72) + GO +
                         "dump display @/converted.png\n"
                         "key F2\nwait 2\nkey Alt-F4\nwait 2\n"
                         "dump display @/adjusted.png\n"
                         "key S\nwait 100\n"
                         "dump text @/after_gif.txt\n" +
                         click_cell(9, 52) + OUTPUT_TYPE + OUTPUT_TYPE + "dump text @/before_pcx.txt\n" + GO +
                         "dump display @/mode5.png\n"
                         "key s\nwait 100\n"
                         "dump text @/after_pcx.txt\n" + EXIT;
    PavoRun r = run({"/F"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;

    ScreenDump picked = screen("picked");
    EXPECT_EQ(picked.text(8, 8, 12), "C.TGA       ");   // the mouse pointer on the "I"
    EXPECT_EQ(picked.bg_at(8, 6), 7) << "the picked entry is highlighted";
    EXPECT_EQ(picked.text(23, 1, 10), "C:\\PIC.PIK") << "the proposed output name";

    // The GIF of the adjusted colours: its pixels are the monitor's at the save.
    Rgb gif = decode("giftopnm", drive_c("PIC.gif"));
    ASSERT_GT(gif.width, 0) << "PIC.gif is missing or unreadable";
    EXPECT_GT(gif.width * gif.height, 700 * 400) << "the whole picture drawn";
    Rgb adjusted = decode("pngtopnm", root / "adjusted.png");
    ASSERT_EQ(adjusted.width, 800);
    ASSERT_EQ(adjusted.height, 600);
    EXPECT_EQ(differences_from_monitor(gif, adjusted), 0);
    EXPECT_GT(differences_from_monitor(gif, decode("pngtopnm", root / "converted.png")), 0)
        << "F2 and Alt-F4 changed the colours before the save";

    // Back on the control screen with the pointer on GO.
    ScreenDump after_gif = screen("after_gif");
    EXPECT_SCREEN("go_after_gif", after_gif);
    EXPECT_EQ(after_gif.at(22, 69), "↑");

    ScreenDump before_pcx = screen("before_pcx");
    EXPECT_EQ(before_pcx.text(23, 1, 10), "C:\\PIC.PCX");
    Rgb pcx = decode("pcxtoppm", drive_c("PIC.pcx"));
    ASSERT_GT(pcx.width, 0) << "PIC.pcx is missing or unreadable";
    EXPECT_GT(pcx.width * pcx.height, 300 * 150);
    Rgb mode5 = decode("pngtopnm", root / "mode5.png");
    ASSERT_EQ(mode5.width, 320);
    EXPECT_EQ(differences_from_monitor(pcx, mode5), 0);
    EXPECT_SCREEN("go_after_pcx", screen("after_pcx"));

    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B0.0 D0 E1 F2 M6 OC:\\ o1 PC:\\ p1 Z1");

    // The next start shows the session's settings.
    PavoRun next = run({"/F"}, START + "dump text @/next.txt\n" + EXIT);
    ASSERT_EQ(next.status, 0) << next.errors;
    ScreenDump again = screen("next");
    EXPECT_SCREEN("startup_after_session", again);
    EXPECT_EQ(again.text(9, 50, 13), " 320x200x256 ");
    EXPECT_EQ(again.bg_at(9, 50), 7);
    EXPECT_EQ(again.text(14, 28, 11), "    PCX    ");
}

// GO in mode 9 with GIF output, and S pressed while the picture is drawn;
// `answer` is the key given at the "Abort or Save? (A/S)" prompt. The
// monitor is dumped in the instant the S arrives, before the prompt.
PavoRun interrupted_run(GoRun& t, const std::string& answer)
{
    t.write_targa("PIC.TGA", 160, 120);
    std::string script = START + LIST_FIRST + OUTPUT_TYPE + OUTPUT_TYPE + click_cell(11, 72) +
                         "click " + cell_position(22, 70) + "\nwait 10\n"
                         "dump display @/drawing.png\nkey S\nwait 10\n"
                         "dump display @/prompt.png\nkey " + answer + "\nwait 100\n"
                         "dump text @/after.txt\n" + EXIT;
    return t.run({"/F"}, script);
}

TEST_F(GoRun, AbortWithAReturnsToTheControlScreenWithoutAFile)
{
    PavoRun r = interrupted_run(*this, "A");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.gif")));
    // The prompt covered the top left corner while it was up.
    Rgb drawing = decode("pngtopnm", root / "drawing.png"), prompt = decode("pngtopnm", root / "prompt.png");
    ASSERT_EQ(prompt.width, 800);
    EXPECT_NE(std::memcmp(drawing.pixels.data(), prompt.pixels.data(), 800 * 3 * 16), 0);
    ScreenDump after = screen("after");
    EXPECT_EQ(after.text(1, 33, 14), " PAVO Ver 1.83");
    EXPECT_EQ(after.at(22, 69), "↑");
    EXPECT_EQ(after.text(23, 1, 10), "C:\\PIC.GIF");
}

TEST_F(GoRun, EarlySaveWithSKeepsWhatWasDrawnWithoutThePrompt)
{
    PavoRun r = interrupted_run(*this, "S");
    ASSERT_EQ(r.status, 0) << r.errors;
    Rgb gif = decode("giftopnm", drive_c("PIC.gif"));
    ASSERT_GT(gif.width, 0) << "PIC.gif is missing or unreadable";
    EXPECT_LT(gif.height, 600) << "saved while drawing: only the rows drawn";
    Rgb drawing = decode("pngtopnm", root / "drawing.png");
    EXPECT_EQ(differences_from_monitor(gif, drawing), 0) << "the prompt area was put back before the save";
    ScreenDump after = screen("after");
    EXPECT_EQ(after.text(1, 33, 14), " PAVO Ver 1.83") << "back without waiting for another key";
}

}  // namespace

namespace {

// A monitor component back in the DAC's six bits.
int six_bits(uint8_t monitor) { return (monitor * 63 + 127) / 255; }

TEST_F(GoRun, FunctionKeysTurnTheColoursOfAVgaPictureAndUndo)
{
    write_targa("PIC.TGA", 160, 120);
    // Mode 5; each key then a dump of the monitor; a mouse press ends the view.
    std::string script = START + LIST_FIRST + click_cell(9, 52) + GO + "dump display @/shown.png\n";
    const char* keys[] = {"F7", "F7", "F5", "F10", "Alt-F5", "F10", ";"};
    for (int i = 0; i < 7; ++i) script += std::string("key ") + keys[i] + "\nwait 2\ndump display @/key" + std::to_string(i) + ".png\n";
    script += "click " + cell_position(3, 3) + "\nwait 100\ndump text @/after.txt\n" + EXIT;
    PavoRun r = run({"/F"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;

    Rgb shown = decode("pngtopnm", root / "shown.png");
    ASSERT_EQ(shown.width, 320);
    std::vector<Rgb> after;
    for (int i = 0; i < 7; ++i) after.push_back(decode("pngtopnm", root / ("key" + std::to_string(i) + ".png")));
    auto same = [&](const Rgb& a) { return a.pixels == shown.pixels; };
    // F7 inverts every component of the colours as the adjustment computes
    // them (through hue, saturation and value, each component truncated);
    // F7 again gives those colours, within a step of the shown ones.
    ASSERT_EQ(after[0].pixels.size(), shown.pixels.size());
    bool inverted = true, near = true;
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
        inverted = inverted && six_bits(after[0].pixels[i]) == 63 - six_bits(after[1].pixels[i]);
        near = near && std::abs(six_bits(after[1].pixels[i]) - six_bits(shown.pixels[i])) <= 1;
    }
    EXPECT_TRUE(inverted) << "F7";
    EXPECT_TRUE(near) << "F7 twice";
    // F5 takes a twentieth off the value: darker, never brighter.
    bool darker = true;
    for (size_t i = 0; i < shown.pixels.size(); ++i) darker = darker && after[2].pixels[i] <= shown.pixels[i];
    EXPECT_TRUE(darker && !same(after[2])) << "F5";
    EXPECT_TRUE(same(after[3])) << "F10 undoes";
    EXPECT_TRUE(std::all_of(after[4].pixels.begin(), after[4].pixels.end(), [](uint8_t c) { return c == 0; }))
        << "Alt-F5: the least value is black";
    EXPECT_TRUE(same(after[5])) << "F10 again";
    EXPECT_TRUE(same(after[6])) << "\";\" reads as F1's code but is no function key";

    EXPECT_EQ(screen("after").text(1, 33, 14), " PAVO Ver 1.83") << "the mouse press ended the view";
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.PIK"))) << "a mouse press saves nothing";
}

TEST_F(GoRun, InMode3TheFunctionKeysDoNothingAndAEndsTheView)
{
    write_targa("PIC.TGA", 160, 120);
    std::string script = START + LIST_FIRST + GO + "dump display @/shown.png\nkey F2\nwait 2\nkey F7\nwait 2\n"
                         "dump display @/keys.png\nkey a\nwait 100\ndump text @/after.txt\n" + EXIT;
    PavoRun r = run({"/F"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    Rgb shown = decode("pngtopnm", root / "shown.png");
    ASSERT_EQ(shown.width, 640);
    EXPECT_EQ(decode("pngtopnm", root / "keys.png").pixels, shown.pixels);
    EXPECT_EQ(screen("after").text(1, 33, 14), " PAVO Ver 1.83");
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.pik")));
}

TEST_F(GoRun, AGifThatCannotBeWrittenIsSaidAndWaitsForAKey)
{
    write_targa("PIC.TGA", 160, 120);
    std::filesystem::create_directory(drive_c("PIC.GIF"));   // in the way of the file
    std::string script = START + LIST_FIRST + OUTPUT_TYPE + OUTPUT_TYPE + click_cell(9, 52) + GO +
                         "key S\nwait 100\ndump text @/waiting.txt\nkey Enter\nwait 100\ndump text @/after.txt\n" + EXIT;
    PavoRun r = run({"/F"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("problem saving GIF file"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(root / "waiting.txt").rfind("PAVO text screen: none", 0), 0u)
        << "still on the picture, waiting for the key";
    EXPECT_EQ(screen("after").text(1, 33, 14), " PAVO Ver 1.83");
}

}  // namespace

namespace {

TEST_F(GoRun, TheCropOutlineIsOffTheBoardWhileConvertingAndBackAfter)
{
    // With the board: a crop rectangle chosen by keys (Ins, six steps up and
    // right, Ins), an output name typed, GO, Esc at the view.
    std::string script = "wait 100\n" + click_cell(22, 50, 10) + "key Ins\nwait 2\n";
    for (int i = 0; i < 6; ++i) script += "key PgUp\n";
    script += "wait 2\nkey Ins\nwait 20\ndump text @/crop.txt\ndump board @/before.ppm\n" + click_cell(23, 2, 5) +
              "type \"C:\\\\OUT.GIF\"\nkey Enter\nwait 40\n" + GO + "dump board @/view.ppm\nkey Esc\nwait 100\n"
              "dump board @/after.ppm\n" + EXIT;
    PavoRun r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(screen("crop").text(22, 51, 7), "ROP ON ");
    const std::string before = read_file(root / "before.ppm");
    ASSERT_FALSE(before.empty());
    EXPECT_NE(read_file(root / "view.ppm"), before) << "the outline is off the frame the conversion read";
    EXPECT_EQ(read_file(root / "after.ppm"), before) << "and back on it afterwards, once";
    EXPECT_FALSE(std::filesystem::exists(drive_c("OUT.GIF"))) << "Esc saves nothing";
}

}  // namespace

namespace {

// Keys from the keyboard pointer's cell to another, one cell a key.
std::string keys_to(int& row, int& column, int to_row, int to_column)
{
    std::string keys;
    for (; row < to_row; ++row) keys += "key Down\n";
    for (; row > to_row; --row) keys += "key Up\n";
    for (; column < to_column; ++column) keys += "key Right\n";
    for (; column > to_column; --column) keys += "key Left\n";
    return keys + "wait 2\n";
}

TEST_F(GoRun, WithoutAMouseThePointerComesBackOnGo)
{
    write_targa("PIC.TGA", 160, 120);
    int row = 3, column = 3;
    std::string script = START + keys_to(row, column, 8, 8) + "key Ins\nwait 40\n";
    script += keys_to(row, column, 22, 73) + "key Ins\nwait 400\nkey a\nwait 100\ndump text @/back.txt\n"
              "key Right\nwait 2\ndump text @/moved.txt\n";
    // From GO's first cell, where the pointer now is, to EXIT.
    row = 22, column = 69;
    script += keys_to(row, column, 24, 70) + "key Ins\nwait 5\n";
    PavoRun r = run({"/F"}, script, {"PAVO_MOUSE=none"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ScreenDump back = screen("back");
    EXPECT_EQ(back.text(1, 33, 14), " PAVO Ver 1.83");
    EXPECT_EQ(back.text(22, 69, 8), "↑  GO   ");
    EXPECT_EQ(back.count("↑", 0, 7), 2) << "the pointer and the scroll-up cell";
    ScreenDump moved = screen("moved");
    EXPECT_EQ(moved.text(22, 69, 8), " ↑ GO   ") << "the pointer goes on from GO";
    EXPECT_EQ(moved.bg_at(22, 69), 7);
    EXPECT_EQ(moved.count("↑", 0, 7), 2);
}

}  // namespace
