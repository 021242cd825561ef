// DOS directories and drives: find first / find next (int 21h 4Eh, 4Fh),
// current drive (0Eh, 19h), current directory (47h, 3Bh).
//
// Find first matches the way DOS does, on the blank-padded 8 + 3 fields
// of a name: "*" fills the rest of its field with "?", and "?" matches any
// character or the padding. So "*.*" also finds names without an
// extension, and "*" alone only finds those.
#include "platform/dos.h"

#include "platform/drives.h"
#include "platform/machine.h"

#include <array>
#include <cctype>
#include <cstring>
#include <ctime>

namespace {

struct Search {
    int id = -1;
    std::vector<DosFindData> results;
    size_t next = 0;
};

constexpr size_t SEARCH_SLOTS = 32;
constexpr size_t CURRENT_DIRECTORY_MAX = 63;

struct Searches {
    std::array<Search, SEARCH_SLOTS> slot{};
    int next_id = 0;
};

Searches& searches()
{
    static Searches s;
    return s;
}

using Fields = std::array<char, 11>;

// Fills positions first..last-1 of `f` from `pattern` at `i` up to the next
// dot; "*" fills the rest of the field with "?", characters beyond the
// field are dropped.
void fill_field(const std::string& pattern, size_t& i, Fields& f, size_t first, size_t last)
{
    for (size_t pos = first; i < pattern.size() && pattern[i] != '.'; ++i) {
        if (pattern[i] == '*') {
            while (pos < last) f[pos++] = '?';
        } else if (pos < last) {
            f[pos++] = char(std::toupper(static_cast<unsigned char>(pattern[i])));
        }
    }
}

Fields pattern_fields(const std::string& pattern)
{
    Fields f;
    f.fill(' ');
    size_t i = 0;
    fill_field(pattern, i, f, 0, 8);
    if (i < pattern.size()) ++i;   // the dot
    fill_field(pattern, i, f, 8, 11);
    return f;
}

Fields name_fields(const std::string& name)
{
    Fields f;
    f.fill(' ');
    if (name == "." || name == "..") {
        std::memcpy(f.data(), name.data(), name.size());
        return f;
    }
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::memcpy(f.data(), base.data(), std::min<size_t>(base.size(), 8));
    std::memcpy(f.data() + 8, ext.data(), std::min<size_t>(ext.size(), 3));
    return f;
}

bool fields_match(const Fields& pattern, const Fields& name)
{
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// DOS packs a file's time as hhhhhmmmmmmsssss (seconds / 2) and its date
// as yyyyyyymmmmddddd (years since 1980).
void dos_time_date(int64_t mtime, uint16_t& time, uint16_t& date)
{
    std::time_t t = std::time_t(mtime);
    std::tm local{};
    localtime_r(&t, &local);
    int year = std::max(0, local.tm_year + 1900 - 1980);
    date = uint16_t((std::min(year, 127) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

DosFindData found_entry(const DosDirEntry& e)
{
    DosFindData d;
    std::strncpy(d.name, e.dos_name.c_str(), sizeof d.name - 1);
    d.attributes = e.directory ? DOS_ATTR_DIRECTORY : uint8_t(DOS_ATTR_ARCHIVE | (e.read_only ? DOS_ATTR_READ_ONLY : 0));
    d.size = uint32_t(std::min<uint64_t>(e.size, UINT32_MAX));
    dos_time_date(e.mtime, d.time, d.date);
    return d;
}

void install_directories(const MachineConfig&) { searches() = Searches{}; }

PAVO_DEVICE(40, "dos directories", install_directories);

}  // namespace

int dos_find_first(const char* pattern, uint8_t attributes, DosFindData& found)
{
    found = DosFindData{};
    std::string directory, last;
    split_dos_path(pattern, directory, last);
    if (last.empty()) return -1;
    ResolvedPath dir;
    if (!resolve_dos_path(directory.c_str(), false, dir) || !dir.directory) return -1;

    Fields wanted = pattern_fields(last);
    bool with_directories = attributes & DOS_ATTR_DIRECTORY;
    std::vector<DosDirEntry> entries;
    // Below the root every directory holds "." and ".." (they come first).
    if (!dir.dos_components.empty()) {
        for (const char* special : {".", ".."}) {
            DosDirEntry e;
            e.dos_name = special;
            e.directory = true;
            entries.push_back(e);
        }
    }
    for (DosDirEntry& e : dos_list_directory(dir.host_path)) entries.push_back(std::move(e));

    Searches& s = searches();
    int id = s.next_id++;
    if (s.next_id < 0) s.next_id = 0;
    Search& search = s.slot[size_t(id) % SEARCH_SLOTS];
    search = Search{};
    search.id = id;
    for (const DosDirEntry& e : entries) {
        if (e.directory && !with_directories) continue;
        if (!fields_match(wanted, name_fields(e.dos_name))) continue;
        search.results.push_back(found_entry(e));
        search.results.back().search = id;
    }
    return dos_find_next(found = DosFindData{.search = id});
}

int dos_find_next(DosFindData& found)
{
    if (found.search < 0) return -1;
    Search& search = searches().slot[size_t(found.search) % SEARCH_SLOTS];
    if (search.id != found.search || search.next >= search.results.size()) return -1;
    found = search.results[search.next++];
    return 0;
}

int dos_get_drive() { return current_drive(); }

bool dos_drive_present(int drive) { return !drive_host_root(drive).empty(); }

int dos_set_drive(int drive)
{
    if (!dos_drive_present(drive)) return -1;
    set_current_drive(drive);
    return 0;
}

int dos_get_current_directory(int drive, char* buffer, size_t size)
{
    int d = drive == 0 ? current_drive() : drive - 1;
    if (!dos_drive_present(d) || !buffer || size == 0) return -1;
    std::string text;
    for (const std::string& c : drive_current_directory(d)) text += (text.empty() ? "" : "\\") + c;
    if (text.size() + 1 > size) return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int dos_change_directory(const char* path)
{
    if (!path || !*path) return -1;
    ResolvedPath r;
    if (!resolve_dos_path(path, false, r) || !r.directory) return -1;
    // DOS keeps a drive's current directory in 64 bytes: "\" + 63 characters.
    size_t length = 0;
    for (const std::string& c : r.dos_components) length += c.size() + (length ? 1 : 0);
    if (length > CURRENT_DIRECTORY_MAX) return -1;
    set_drive_current_directory(r.drive, r.dos_components);
    return 0;
}
