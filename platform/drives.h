// The machine's drives: drive letters mapped to host directories, the
// current drive and the current directory of each drive, the DOS view of
// host names (8.3 capitals and ~N aliases), the resolution of DOS paths to
// host paths, and the free-space budget that lets a run see a full disk.
//
// Drive mapping (PAVO_DRIVES, MachineConfig::drives): "C=/home/me/pictures;D=/mnt/scans".
// C: is the start directory unless mapped; A: and B: (floppies) exist only
// when mapped. A mapping that names a missing host directory stops the boot.
//
// Free space (PAVO_DISK_FREE): "C=100000;A=0" gives drive C: 100000 bytes
// of room for growing files and makes A: full. Unlisted drives have the
// host's room. Files that shrink or are deleted give their bytes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int DRIVE_COUNT = 26;
constexpr int64_t DISK_FREE_UNLIMITED = -1;

// Host directory of `drive` (0 = A:), "" when the drive is not mapped.
const std::string& drive_host_root(int drive);

// Free space budget of `drive` in bytes, DISK_FREE_UNLIMITED for the host's own.
void dos_set_disk_free(int drive, int64_t bytes);
int64_t dos_disk_free(int drive);

// Parses a PAVO_DRIVES text into host directories per drive letter (not yet
// checked for existence). False with `error` set when an entry is malformed.
bool parse_drive_map(const std::string& text, std::vector<std::pair<int, std::string>>& map, std::string& error);
// Parses a PAVO_DISK_FREE text. False with `error` set when an entry is malformed.
bool parse_disk_free(const std::string& text, std::vector<std::pair<int, int64_t>>& budgets, std::string& error);

// --- used by the DOS services ---------------------------------------------------

// One entry of a host directory as DOS sees it.
struct DosDirEntry {
    std::string dos_name;     // "PHOTO.TGA", "HOLIDA~1.TGA", "." or ".."
    std::string host_name;    // the host's own name ("" for "." and "..")
    bool directory = false;
    bool read_only = false;
    uint64_t size = 0;
    int64_t mtime = 0;        // seconds since 1970
};
// The DOS view of the host directory `host_dir`, sorted by DOS name (the
// aliases are stable for the life of the machine). Hidden host entries
// (names starting with a dot) are left out. Without `details` the entries
// have their names and `directory` only (read_only, size and mtime stay 0):
// enough to find a path, and most entries then need no call to the host
// beyond the directory read.
std::vector<DosDirEntry> dos_list_directory(const std::string& host_dir, bool details = true);

// A DOS path taken apart and located on the host.
struct ResolvedPath {
    int drive = -1;
    std::vector<std::string> dos_components;   // below the root, as DOS names ("PICS", "PHOTO.TGA")
    std::string host_path;                     // where the path is (or would be created) on the host
    bool exists = false;
    bool directory = false;
    bool bound = false;      // the last component is the picture's own host name or its output's (dos_map_host_file)
};
// Resolves `path` (drive, current directory, ".", "..", case-insensitive
// names and aliases). The last component need not exist when `last_may_be_new`
// (it then keeps the case given); every other one must be an existing directory.
// False when the drive is missing, ".." climbs above the root, or a
// directory on the way is missing.
bool resolve_dos_path(const char* path, bool last_may_be_new, ResolvedPath& out);
// A DOS name in capitals, as the file system keeps it: a to z only.
std::string upper(std::string s);
// Splits "C:\PICS\*.TGA" into its directory ("C:\PICS\") and last component ("*.TGA").
void split_dos_path(const char* path, std::string& directory, std::string& last);

// Current drive and directory as DOS components below the root.
int current_drive();
void set_current_drive(int drive);
const std::vector<std::string>& drive_current_directory(int drive);
void set_drive_current_directory(int drive, std::vector<std::string> components);

// "PHOTO.TGA" -> "PHOTO   TGA" style test: is `name` a valid 8.3 DOS name
// (letters either case, digits and $&#@!%`'()-_^~, at most 8 + 3).
bool is_dos_83_name(const std::string& name);
// The characters a DOS name may hold besides letters and digits.
bool is_dos_name_special(char c);
// A host name the program may create by its DOS path: no wildcards,
// separators or control characters, no leading blank or dot (the host would
// hide it). Blanks and letters beyond ASCII may stand in it, as in the host
// name of a picture whose output is named after it ("my holiday pic.gif").
bool is_creatable_host_name(const std::string& name);
