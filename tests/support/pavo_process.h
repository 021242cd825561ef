// The real pavo binary run as a user runs it: in a directory of its own that
// is its drive C:, headless on the virtual clock unless the caller says
// otherwise, through a pipe or at a pseudo-terminal.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pavo_test {

struct PavoProcess {
    int status = -1;       // exit status, or 128 + signal
    std::string output;    // standard output (at a terminal: everything the terminal showed)
    std::string errors;    // standard error (empty at a terminal, where it is part of output)
};

// A fresh temporary directory, removed with the object.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};

void write_file(const std::filesystem::path& path, const std::string& contents);
std::string read_file(const std::filesystem::path& path);

// Runs pavo in `directory` (also its drive C:) with PAVO_DISPLAY=none,
// PAVO_CLOCK=virtual and `environment` ("NAME=value", later ones win),
// standard input from /dev/null.
PavoProcess run_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});

// Starts pavo as run_pavo does without waiting for it: output to /dev/null,
// standard error to `errors_file` when one is given. The process id, and
// wait_pavo's status as in PavoProcess. Many may run in one directory.
int start_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const std::filesystem::path& errors_file = {});
int wait_pavo(int pid);

// The same at a pseudo-terminal (standard input and output). Whenever the
// output so far ends with a text `answers` waits for, its keys are typed.
struct TerminalAnswer {
    std::string after;     // typed once the output contains this
    std::string keys;
};
// The terminal's size in cells and, when it tells them, in dots (0: it does not).
struct TerminalSize {
    int rows = 0, columns = 0, x_pixels = 0, y_pixels = 0;
};
PavoProcess run_pavo_at_terminal(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 const std::vector<TerminalAnswer>& answers, double timeout_seconds = 30,
                                 const std::vector<std::string>& environment = {}, const TerminalSize& size = {});

}  // namespace pavo_test
