/*
 * Gives each test a machine whose drive C: is a temporary host directory, and runs pieces of the
 * program so that their output and exit can be checked. SetUp makes the directory before boot maps
 * it; a later boot replaces the machine, while the files in the directory stay. run_captured turns
 * a DosExit into an Outcome, and parse_words sends a batch command line through it.
 */
#include "core_fixture.h"

#include "core/settings.h"
#include "core/switches.h"
#include "platform/dos_exit.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

void CoreTest::SetUp()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/pavo-core-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    boot();
}

void CoreTest::TearDown()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void CoreTest::boot(const std::string& extra_drives, bool mouse, const std::string& script)
{
    MachineConfig config;
    if (!script.empty()) {
        write_file("input.scr", script);
        config.script = host("input.scr").string();
    }
    config.drives = "C=" + root.string() + (extra_drives.empty() ? "" : ";" + extra_drives);
    config.mouse_present = mouse;
    fresh_machine(config);
    set_start_dir("C:\\");
}

void CoreTest::set_start_dir(const char* dir)
{
    std::strcpy(run_state.start_dir, dir);
    std::strcpy(settings.picture_path, dir);
    std::strcpy(settings.target_path, dir);
}

void CoreTest::write_file(const std::string& relative, const std::string& contents) const
{
    std::ofstream out(host(relative), std::ios::binary);
    out << contents;
}

std::string CoreTest::read_file(const std::string& relative) const
{
    std::ifstream in(host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome run_captured(const std::function<void()>& call)
{
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    try {
        call();
    } catch (const DosExit& e) {
        outcome.exit_status = e.status;
    } catch (...) {
        // GoogleTest allows one stdout capture at a time, so this one is ended before the
        // exception goes on; left open, it would break the next capture.
        outcome.printed = ::testing::internal::GetCapturedStdout();
        throw;
    }
    outcome.printed = ::testing::internal::GetCapturedStdout();
    return outcome;
}

Outcome parse_words(const std::vector<std::string>& words)
{
    std::vector<const char*> list = {"pavo", "PIC.TGA"};
    for (const std::string& w : words) list.push_back(w.c_str());
    return run_captured([&] { parse_switches(int(list.size()), list.data()); });
}
