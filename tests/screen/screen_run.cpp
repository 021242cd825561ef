/*
 * Gives each test a temporary directory whose subdirectory C becomes the program's drive, and
 * removes it afterwards. A test puts its files in C, calls run with a script, then uses screen to
 * parse the dumps the script left in root.
 */
#include "screen_run.h"

#include "pavo_process.h"
#include "test_pictures.h"

#include <cstdio>
#include <cstdlib>

void ScreenRun::SetUp()
{
    char pattern[] = "/tmp/pavo-screen-XXXXXX";
    // mkdtemp writes the final name into pattern, which therefore has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directory(root / "C");
}

void ScreenRun::TearDown()
{
    // PAVO_KEEP_RUNS=1 keeps the directory of a failed test for a look.
    const char* keep = std::getenv("PAVO_KEEP_RUNS");
    if (keep && std::string(keep) == "1" && HasFailure()) {
        std::fprintf(stderr, "kept %s\n", root.c_str());
        return;
    }
    // With an error code argument, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void ScreenRun::write_file(const std::filesystem::path& path, const std::string& contents) const
{
    pavo_test::write_file(path, contents);
}

std::string ScreenRun::read_file(const std::filesystem::path& path) const { return pavo_test::read_file(path); }

void ScreenRun::write_targa(const std::string& name, int width, int height) const
{
    write_file(drive_c(name), targa_ramp(width, height));
}

PavoRun ScreenRun::run(const std::vector<std::string>& arguments, const std::string& script,
                       const std::vector<std::string>& environment)
{
    std::string text;
    for (char c : script) text += c == '@' ? root.string() : std::string(1, c);
    write_file(root / "input.scr", text);
    std::vector<std::string> settings = {"PAVO_SCRIPT=" + (root / "input.scr").string()};
    // Appended last, so a caller's setting wins over PAVO_SCRIPT.
    settings.insert(settings.end(), environment.begin(), environment.end());
    pavo_test::PavoProcess p = pavo_test::run_pavo(drive_c(""), arguments, settings);
    return {p.status, p.output, p.errors};
}

ScreenDump ScreenRun::screen(const std::string& name) const
{
    ScreenDump dump;
    std::string error;
    const std::string text = read_file(root / (name + ".txt"));
    // A file the script never wrote reads as empty text and is reported here. The failure is not
    // fatal, so the caller still gets a dump.
    if (!parse_screen_dump(text, dump, error)) ADD_FAILURE() << name << ": " << error;
    return dump;
}
