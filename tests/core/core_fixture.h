// A machine whose drive C: is a fresh temporary directory, the start
// directory C:\ filled in as start-up fills it, and helpers to see how a
// piece of the program ended and what it printed.
#pragma once

#include "core/exit_status.h"
#include "machine_fixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct CoreTest : ::testing::Test {
    std::filesystem::path root;   // host directory of C:

    void SetUp() override;
    void TearDown() override;

    // Boots again with `extra` drive mappings after C: ("A=/x") and the same C:,
    // and with a script of timed input when `script` is not empty.
    void boot(const std::string& extra_drives = "", bool mouse = true, const std::string& script = "");
    void set_start_dir(const char* dir);   // start_dir, picture_path and target_path
    std::filesystem::path host(const std::string& relative) const { return root / relative; }
    void write_file(const std::string& relative, const std::string& contents) const;
    std::string read_file(const std::string& relative) const;
};

// What a call did: its printed text, and the exit status when it ended the
// program (-1 when it returned).
struct Outcome {
    std::string printed;
    int exit_status = -1;
};
Outcome run_captured(const std::function<void()>& call);

// parse_switches on {"pavo", "PIC.TGA", words...}: the command line of a batch run.
Outcome parse_words(const std::vector<std::string>& words);
