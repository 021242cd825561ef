// The terminal front end in a real xterm on a virtual X server, as a VT340
// with 256 colour registers (sixel graphics) and TERM=xterm: the text has
// 16 colours, a picture the display's own. Skipped, with a message, where
// Xvfb, xterm or ImageMagick's import is not installed.
#include "pavo_process.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace pavo_test;

bool installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

size_t colours_of(const RgbImage& image)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert(uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 | image.rgb[i + 2]);
    return colours.size();
}

// The virtual X server's whole screen, by ImageMagick's import.
bool screenshot(const std::filesystem::path& shot, RgbImage& screen)
{
    Process import;
    import.program = "import";
    import.arguments = {"-window", "root", "png:" + shot.string()};
    import.given = Given::xvfb_display;
    return run_to_end(import, 20).status == 0 && read_png_file(shot, screen);
}

}  // namespace

TEST(TerminalInXterm, AVgaPictureInAVt340HasTheDisplaysColours)
{
    if (!installed("xterm") || !installed("import")) GTEST_SKIP() << "xterm or ImageMagick's import is not installed";
    if (virtual_x_display().empty()) GTEST_SKIP() << virtual_x_display_missing();
    ScratchDirectory dir;
    write_file(dir.path / "PIC.TGA", targa_ramp(320, 200));
    // The control screen: the picture, VGA 320x200x256, GO; then the picture
    // stays on view, waiting for a key.
    write_file(dir.path / "go.scr", "wait 60\nclick 56 64\nwait 40\nclick 408 72\nwait 40\nclick 552 176\nwait 400\n");
    Process run;
    run.arguments = {"/F"};
    run.environment = {"COLORTERM", "TERM=xterm", "PAVO_DISPLAY=terminal", "PAVO_SCRIPT=go.scr", "PAVO_BOARD=absent",
                       "PAVO_DRIVES=C=" + dir.path.string()};
    run.directory = dir.path;
    Process xterm;
    xterm.program = "xterm";
    xterm.arguments = {"-ti", "vt340", "-xrm", "XTerm*decTerminalID: 340", "-xrm", "XTerm*allowWindowOps: true",
                       "-xrm", "XTerm*numColorRegisters: 256", "-geometry", "80x24+0+0", "-e", "sh", "-c",
                       command_line(run)};
    xterm.given = Given::xvfb_display;
    Running shown(xterm);
    ASSERT_TRUE(shown.started());
    const std::filesystem::path shot = dir.path / "screen.png";
    size_t most = 0;
    shown.wait_for(
        [&] {
            RgbImage screen;
            if (screenshot(shot, screen)) most = std::max(most, colours_of(screen));
            return most > 64;
        },
        30);
    keep_for_a_person(shot, "xterm_vt340_vga256.png");
    shown.stop();
    EXPECT_GT(most, 64u) << "the picture in the 16 text colours, or no picture";
}
