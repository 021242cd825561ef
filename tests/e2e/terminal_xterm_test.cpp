// The terminal front end in a real xterm on a virtual X server, as a VT340
// with 256 colour registers (sixel graphics) and TERM=xterm: the text has
// 16 colours, a picture the display's own. Skipped, with a message, where
// Xvfb, xterm or ImageMagick's import is not installed.
#include "pavo_process.h"
#include "test_pictures.h"
#include "window_xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using pavo_test::ScratchDirectory;
using pavo_test::write_file;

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

}  // namespace

TEST(TerminalInXterm, AVgaPictureInAVt340HasTheDisplaysColours)
{
    if (!installed("xterm") || !installed("import")) GTEST_SKIP() << "xterm or ImageMagick's import is not installed";
    if (!start_virtual_x_server()) GTEST_SKIP() << virtual_x_server_missing();
    ScratchDirectory dir;
    write_file(dir.path / "PIC.TGA", targa_ramp(320, 200));
    // The control screen: the picture, VGA 320x200x256, GO; then the picture
    // stays on view, waiting for a key.
    write_file(dir.path / "go.scr", "wait 60\nclick 56 64\nwait 40\nclick 408 72\nwait 40\nclick 552 176\nwait 400\n");
    write_file(dir.path / "run.sh", "cd '" + dir.path.string() + "' && unset COLORTERM && TERM=xterm "
                                    "PAVO_DISPLAY=terminal PAVO_SCRIPT=go.scr PAVO_BOARD=absent "
                                    "PAVO_DRIVES=C='" + dir.path.string() + "' exec '" PAVO_BINARY "' /F\n");
    const pid_t xterm = fork();
    ASSERT_GE(xterm, 0);
    if (xterm == 0) {
        execlp("xterm", "xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: 340", "-xrm", "XTerm*allowWindowOps: true", "-xrm",
               "XTerm*numColorRegisters: 256", "-geometry", "80x24+0+0", "-e", "sh", (dir.path / "run.sh").c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string shot = (dir.path / "screen.png").string();
    const std::string take = "import -window root png:'" + shot + "' 2>/dev/null";
    size_t most = 0;
    RgbImage screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (most <= 64 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (std::system(take.c_str()) != 0 || !read_png_file(shot, screen)) continue;
        most = std::max(most, colours_of(screen));
    }
    keep_for_a_person(shot, "xterm_vt340_vga256.png");
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    EXPECT_GT(most, 64u) << "the picture in the 16 text colours, or no picture";
}
