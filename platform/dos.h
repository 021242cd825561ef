// DOS services: files by handle, directories, drives, the environment,
// the command interpreter and the standard output.
//
// Paths are DOS paths: an optional drive letter and colon, "\" (or "/")
// between names, names matched without regard to case. Drives map to host
// directories (PAVO_DRIVES); host names that are not valid 8.3 names are seen
// through stable aliases such as HOLIDA~1.TGA. ".." never leaves a drive's root.
#pragma once

#include "platform/dos_exit.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int DOS_READ = 0;
constexpr int DOS_WRITE = 1;
constexpr int DOS_READ_WRITE = 2;

constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

constexpr uint8_t DOS_ATTR_READ_ONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_VOLUME = 0x08;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// Handles are small non-negative numbers; -1 is failure, as DOS reports it.
//
// Files reach the user whole: a file created, or opened to be written, gets
// its new contents under its name only when dos_close() finds every write
// complete; until then the name keeps what it had. A write that fell short
// makes the close discard the new contents (-1), as does dos_discard().
// A created file replaces a host file of its very name, or of its name in
// another case when the part before the last dot is spelled the same
// (PIC.gif replaces PIC.GIF; b.gif is a file of its own beside B.GIF);
// never one that merely has that name as its DOS alias, never a
// write-protected one (the file's own mode bits, whoever runs the program).
int dos_open(const char* path, int access);          // existing file
// An existing picture opened for reading: a photo (PNG, JPEG, WebP, HEIC,
// AVIF) reads as the 24-bit uncompressed TARGA made of it, any other file
// as it is. Data files (the parameter file, help, colour tables, PCX files)
// are opened with dos_open and always read as they are.
int dos_open_picture(const char* path);
int dos_create(const char* path);                    // create or replace, read and write
int dos_create_new(const char* path);                // create only when absent, read and write
// dos_create(path) would replace an existing plain file.
bool dos_create_replaces(const char* path);
int dos_read(int handle, void* buffer, unsigned count);         // bytes read, -1 on error
int dos_write(int handle, const void* buffer, unsigned count);  // bytes written (short: disk full), -1 on error
long dos_seek(int handle, long offset, int whence);  // new position, -1 on error
int dos_close(int handle);                           // 0; -1 for a handle not open or a file not completed
int dos_discard(int handle);                         // closes, keeping what the name had; 0 or -1
// The next file to take its name is what the run is for: from the moment
// it has its name, signals wait to the end of the process (so a run that
// wrote its file does not end as if it had been stopped).
void dos_run_ends_with_next_file();
// The run's work file: read and write, private to this run, gone when it
// is closed or the run ends in any way. Charged to the current drive's room.
int dos_create_work_file();
// Why a file open for reading holds less than it should, "" when nothing
// is known against it: a photo (read as a TARGA made of it) whose decoder
// stopped before the end, in the decoder's words or where the file is cut;
// `rows_missing` (when given) the TARGA rows it could not give, which read
// as black.
std::string dos_file_trouble(int handle, long* rows_missing = nullptr);
// Both paths name one existing file (the same host file, through a link too).
bool dos_same_file(const char* a, const char* b);
// Why an operation failed, in the host's words where DOS has none: one
// line "pavo: ..." on standard error, beside the program's own message.
// Control bytes in a host name (ESC, BEL, tab, line feed) are shown as
// "\x1b" there, so no name can move, recolour or retitle the terminal.
void dos_report_cause(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` as a message shows it: every control byte as "\xHH".
std::string dos_shown_name(const char* text);
int dos_delete(const char* path);                    // 0, or -1
int dos_rename(const char* from, const char* to);    // 0, or -1
// Where the program is installed, a plain file name (no directory) is looked
// for beside its executable (a build directory), in ../share/pavo from it (an
// installed tree, wherever it was put), then in the data directory it was
// built for. The host path of the first that has it, "" when none has.
std::string dos_installed_host_path(const char* name);
// That file opened for reading; -1 when there is none.
int dos_open_installed(const char* name);

// Find first / find next over one directory with a DOS wildcard pattern
// ("*.TGA", "*.*", "PIC?.TGA"). With DOS_ATTR_DIRECTORY in `attributes`
// directories are found too (plain files always are). Names come back as
// 8.3 names in capitals, in a stable order.
struct DosFindData {
    char name[13] = {};
    uint8_t attributes = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    int search = -1;                 // internal: the search this record continues
};
int dos_find_first(const char* pattern, uint8_t attributes, DosFindData& found);  // 0 found, -1 none
int dos_find_next(DosFindData& found);                                           // 0 found, -1 no more

// Drives: 0 = A:, 1 = B:, 2 = C: ...
int dos_get_drive();
int dos_set_drive(int drive);                         // 0, or -1 when the drive does not exist
bool dos_drive_present(int drive);
// Current directory of `drive` (0 = current drive, 1 = A: ...) without drive
// letter or leading "\", as DOS function 47h gives it: "" at the root, "PAVO\PICS".
int dos_get_current_directory(int drive, char* buffer, size_t size);
int dos_change_directory(const char* path);           // 0, or -1

// Where a DOS path lands on the host ("" when it leaves its drive or the drive is missing).
std::string dos_host_path(const char* path);
// A word of the command line that is a host path, not a switch: it climbs
// with "..", or it begins with "/" and holds another "/" or names an
// existing directory ("/F" and "/fp" stay switches).
bool dos_is_host_path(const char* argument);
// A host path of a picture, as a shell's completion gives it: the drive
// whose root is the file's directory (a free letter from D: on is mapped to
// it when none is) and "X:\NAME" of it in `dos_path`; 1. The directory is
// made absolute, the name is kept: a symbolic link is seen beside itself.
// A host name no DOS path can carry (a separator, wildcard or control byte
// in it, a leading blank or dot, too long), of a host path or of a plain
// file named from the current directory, is given by its alias instead
// ("WEIRD_~1.TGA"); what the program then creates under the alias's stem
// takes the host name's stem ("weird|name.gif"); 1.
// 0, `dos_path` untouched, for a word that is no host path and a name DOS
// carries as it stands. -1 for a host path that names no plain file
// (missing, a directory), the reason told.
int dos_map_host_file(const char* argument, char* dos_path, size_t size);

const char* dos_getenv(const char* name);             // nullptr when not set
// Runs the command interpreter (the user's shell on the real terminal: SHELL
// when it is a full path, otherwise /bin/sh) and waits for it. Returns its
// exit status, or -1 when it cannot run.
int dos_run_shell();
// There is a terminal for the shell (not a scripted run, the terminal opens).
bool dos_shell_available();

// The standard output: text goes to the screen at the cursor (BIOS teletype)
// and, headless, to the process's standard output.
void dos_write_stdout(const char* text, size_t length);
// The DOS program's last line of text may stay open (progress dots); on the
// host, whatever follows it (a message on standard error, the shell's
// prompt) starts on a line of its own. Ends that line when it is open.
void dos_stdout_finish_line();
// A line for the person reading the process's standard output about what
// the PC's own screen cannot say, for example a file this build looked for in
// vain: headless at once, through the standard output's hook where a front
// end takes that text (the terminal prints it once its screen has closed).
// It does not go through the PC's screen, so a picture being drawn there is
// left alone.
void dos_host_note(const char* text);
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int dos_vprintf(const char* format, va_list args);

// Front ends: a front end that shows the machine on the host's terminal
// takes the standard output over (the hook then receives the text that
// would go to the process's standard output), and gives the terminal back
// while the command interpreter runs (`release` true before it starts,
// false when it has ended). Both are cleared at every boot, so a front end
// sets them from a device install ordered after 40.
using DosStdoutHook = void (*)(const char* text, size_t length);
void dos_set_stdout_hook(DosStdoutHook hook);
using DosTerminalHook = void (*)(bool release);
void dos_set_terminal_hook(DosTerminalHook hook);
// The terminal device the command interpreter runs on ("/dev/tty" after
// every boot; tests point it elsewhere).
void dos_set_shell_terminal(const char* device);
