/*
 * Gives each test a machine of its own on a temporary host directory, made before the first boot
 * and deleted afterwards. Booting writes the script to a file, starts a fresh machine with it,
 * then sets the paths, flags, colours and mouse the units work from. Tests put files under C for
 * the code to find, and check results on the live text screen or in dumps the script wrote.
 */
#include "browser_fixture.h"

#include "core/settings.h"
#include "machine_fixture.h"
#include "platform/winlib.h"
#include "test_pictures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

std::string typed_into_field(const std::string& text, int clear)
{
    std::string script = "wait 1\n";
    if (clear) {
        script += "key";
        for (int i = 0; i < clear; ++i) script += " Del";
        script += "\n";
    }
    std::string escaped;
    // A backslash or quote gets a backslash before it, as the text stands in quotes in the script:
    // C:\PICS becomes C:\\PICS.
    for (char c : text) escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    if (!text.empty()) script += "type \"" + escaped + "\"\n";
    return script + "key Enter\n";
}

void BrowserTest::SetUp()
{
    // mkdtemp fills in the X's in place, so the name must be a writable array.
    char pattern[] = "/tmp/pavo-browser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directory(root / "C");
    std::filesystem::create_directory(root / "dumps");
    boot();
}

void BrowserTest::TearDown()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void BrowserTest::boot(const std::string& script, bool mouse, const std::string& extra_drives)
{
    MachineConfig config;
    if (!script.empty()) {
        std::string text;
        for (char c : script) text += c == '@' ? (root / "dumps").string() : std::string(1, c);
        std::ofstream(root / "input.scr") << text;
        config.script = (root / "input.scr").string();
    }
    config.drives = "C=" + (root / "C").string() + (extra_drives.empty() ? "" : ";" + extra_drives);
    config.mouse_present = mouse;
    fresh_machine(config);
    // Every boot puts these paths back to C:\, so a test chooses its own directories after
    // booting.
    std::strcpy(run_state.start_dir, "C:\\");
    std::strcpy(settings.picture_path, "C:\\");
    std::strcpy(settings.target_path, "C:\\");
    // Without a card: pictures are read from their files.
    run_state.card_present = 0;
    run_state.board_active = 0;
    win_set_text_mode(3);
    win_clear(WHITE, BLUE);
    if (mouse) {
        Regs regs;   // the driver reset, as start-up does
        int86(0x33, regs);
        run_state.mouse_present = TRUE_FLAG;
    }
}

void BrowserTest::write_file(const std::string& relative, const std::string& contents) const
{
    std::filesystem::path path = root / "C" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void BrowserTest::write_targa(const std::string& relative, int width, int height) const
{
    write_file(relative, targa_ramp(width, height));
}

ScreenDump BrowserTest::dump(const std::string& name) const
{
    std::ifstream in(root / "dumps" / (name + ".txt"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ScreenDump screen;
    std::string error;
    // Recorded without ending the test: the ASSERT macros cannot be used in a function that
    // returns a value.
    if (!parse_screen_dump(text.str(), screen, error)) ADD_FAILURE() << name << ": " << error;
    return screen;
}

std::string BrowserTest::cells(int row, int column, int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) text += char(win_read_cell(row, column + i).character);
    return text;
}

bool BrowserTest::coloured(int row, int column, int length, int fg, int bg)
{
    for (int i = 0; i < length; ++i) {
        uint8_t a = win_read_cell(row, column + i).attribute;
        // The low four bits are the foreground, the high four the background: black on light grey
        // is 0x70.
        if ((a & 0x0F) != fg || (a >> 4) != bg) return false;
    }
    return true;
}
