// Drive letters on host directories, the current drive and directories,
// and the DOS view of host names.
//
// DOS knows only 8.3 names in capitals. A host name that already is one is
// shown in capitals; any other (long, several dots, spaces, non-ASCII) gets
// an alias of its first six usable characters, "~N" and the first three of
// its extension, as a long-name file system gives DOS programs. Aliases are
// handed out in the host's sorted name order and then kept for the life of
// the machine, so a name the program has seen keeps opening the same file.
#include "platform/drives.h"

#include "platform/dos.h"
#include "platform/dos_exit.h"
#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Drives {
    std::array<std::string, DRIVE_COUNT> root{};
    std::array<std::vector<std::string>, DRIVE_COUNT> current{};
    std::array<int64_t, DRIVE_COUNT> free{};
    int current_drive = 2;
    // host directory -> host name -> alias once given
    std::map<std::string, std::map<std::string, std::string>> aliases;
    // The last listing of each host directory made from its names and kinds
    // alone (no entry took a stat), with the names and kinds it was made
    // from, in the order the directory read gave them. A read that gives the
    // same gives the same listing: its real names are the same, and the
    // aliases it made are known by then and still free. Any other listing of
    // the directory (which may give aliases anew) forgets it.
    struct NamesListing {
        std::vector<std::pair<std::string, bool>> read;
        std::vector<DosDirEntry> entries;
    };
    std::map<std::string, NamesListing> names_listings;
    // A picture named on the command line by a host name no DOS path can
    // carry (a separator or control byte in it, too long): the program opens
    // it by its alias, and what it creates under the alias's stem with
    // another extension is named after the host name's stem.
    struct Binding {
        std::string host_dir, open_name, host_name, dos_stem, host_stem;
    };
    std::vector<Binding> bindings;
};

Drives& drives()
{
    static Drives d;
    return d;
}

bool valid_drive(int drive) { return drive >= 0 && drive < DRIVE_COUNT; }


bool is_separator(char c) { return c == '\\' || c == '/'; }

bool host_is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute_host_path(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// The alias characters of a piece of a host name: capitals, digits and the
// DOS specials; blanks and dots vanish, anything else becomes "_".
std::string alias_characters(const std::string& s)
{
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '.') continue;
        if (std::isalnum(u) && u < 0x80) out += char(std::toupper(u));
        else if (is_dos_name_special(c)) out += c;
        else out += '_';
    }
    return out;
}

// The lowest number an alias may still take, for each stem: the first six
// alias characters of a name and its extension, all an alias is made of.
// The aliases of one directory listing take ever more names, so a number
// found taken stays taken, and the next name of the same stem starts past it.
using AliasNumbers = std::map<std::pair<std::string, std::string>, int>;

using NamesTaken = std::unordered_set<std::string>;

// Sorted by one of their names: the order is found on indices and the
// entries then moved once each, not at every step of the sort.
void sort_entries(std::vector<DosDirEntry>& entries, std::string DosDirEntry::*name)
{
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return entries[a].*name < entries[b].*name; });
    std::vector<DosDirEntry> sorted;
    sorted.reserve(entries.size());
    for (uint32_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::string make_alias(const std::string& host_name, const NamesTaken& used, AliasNumbers& numbers)
{
    size_t dot = host_name.rfind('.');
    std::string base = dot == std::string::npos || dot == 0 ? host_name : host_name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : host_name.substr(dot + 1);
    std::string b = alias_characters(base);
    std::string e = alias_characters(ext).substr(0, 3);
    if (b.empty()) b.assign(1, '_');
    int& lowest = numbers.try_emplace({b.substr(0, 6), e}, 1).first->second;
    for (int& n = lowest;; ++n) {
        std::string suffix = std::to_string(n);
        suffix.insert(suffix.begin(), '~');
        std::string alias = b.substr(0, std::min<size_t>(6, 8 - suffix.size())) + suffix;
        if (!e.empty()) alias += "." + e;
        if (!used.count(alias)) return alias;
    }
}

std::string stem_of(const std::string& name) { return name.substr(0, name.rfind('.')); }

// The host name a DOS name of the last component stands for through a
// binding: the picture's own (its alias, as opened), or, when a file is
// being created, the picture's stem with the extension given ("" for none).
std::string bound_host_name(const std::string& host_dir, const std::string& token, bool creating)
{
    const std::string wanted = upper(token);
    const size_t dot = token.rfind('.');
    for (const Drives::Binding& b : drives().bindings) {
        if (host_dir == b.host_dir && wanted == b.open_name) return b.host_name;
        if (creating && dot != std::string::npos && upper(token.substr(0, dot)) == b.dos_stem)
            return b.host_stem + token.substr(dot);
    }
    return "";
}

}  // namespace

std::string upper(std::string s)
{
    // What toupper does in the "C" locale the program runs in: a to z only.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool is_dos_name_special(char c)
{
    return std::strchr("$&#@!%`'()-_^~", c) != nullptr && c != '\0';
}

bool is_creatable_host_name(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name[0] == ' ') return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("\"*/:<>?\\|", c)) return false;
    }
    return true;
}

bool is_dos_83_name(const std::string& name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (const std::string* part : {&base, &ext})
        for (char c : *part) {
            unsigned char u = static_cast<unsigned char>(c);
            if (!((std::isalnum(u) && u < 0x80) || is_dos_name_special(c))) return false;
        }
    return true;
}

const std::string& drive_host_root(int drive)
{
    static const std::string none;
    return valid_drive(drive) ? drives().root[size_t(drive)] : none;
}

void dos_set_disk_free(int drive, int64_t bytes)
{
    if (valid_drive(drive)) drives().free[size_t(drive)] = bytes < 0 ? DISK_FREE_UNLIMITED : bytes;
}

int64_t dos_disk_free(int drive) { return valid_drive(drive) ? drives().free[size_t(drive)] : 0; }

int current_drive() { return drives().current_drive; }
void set_current_drive(int drive) { drives().current_drive = drive; }

const std::vector<std::string>& drive_current_directory(int drive)
{
    static const std::vector<std::string> none;
    return valid_drive(drive) ? drives().current[size_t(drive)] : none;
}

void set_drive_current_directory(int drive, std::vector<std::string> components)
{
    if (valid_drive(drive)) drives().current[size_t(drive)] = std::move(components);
}

std::vector<DosDirEntry> dos_list_directory(const std::string& host_dir, bool details)
{
    std::vector<DosDirEntry> entries;
    DIR* dir = opendir(host_dir.c_str());
    if (!dir) return entries;
    bool stat_taken = false;
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;   // ".", ".." and the host's hidden files
        DosDirEntry e;
        e.host_name = d->d_name;
        // A plain file or directory says so in its entry; a link (followed
        // to what it names) or an entry of unknown type takes a stat.
        if (!details && (d->d_type == DT_DIR || d->d_type == DT_REG)) {
            e.directory = d->d_type == DT_DIR;
            entries.push_back(std::move(e));
            continue;
        }
        stat_taken = true;
        std::string full = host_dir + "/" + e.host_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;   // a dangling link
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        e.directory = S_ISDIR(st.st_mode);
        if (details) {
            e.read_only = access(full.c_str(), W_OK) != 0;
            e.size = e.directory ? 0 : uint64_t(st.st_size);
            e.mtime = int64_t(st.st_mtime);
        }
        entries.push_back(std::move(e));
    }
    closedir(dir);
    std::map<std::string, Drives::NamesListing>& listings = drives().names_listings;
    const bool from_names = !details && !stat_taken;
    std::vector<std::pair<std::string, bool>> read;
    if (from_names) {
        auto last = listings.find(host_dir);
        if (last != listings.end() && last->second.read.size() == entries.size() &&
            std::equal(entries.begin(), entries.end(), last->second.read.begin(),
                       [](const DosDirEntry& e, const std::pair<std::string, bool>& r) {
                           return e.directory == r.second && e.host_name == r.first;
                       }))
            return last->second.entries;
        read.reserve(entries.size());
        for (const DosDirEntry& e : entries) read.emplace_back(e.host_name, e.directory);
    } else {
        listings.erase(host_dir);
    }
    sort_entries(entries, &DosDirEntry::host_name);

    // Real 8.3 names first (in sorted order, so of "PHOTO.TGA" and
    // "photo.tga" the first keeps the name), then aliases already given,
    // then new aliases.
    NamesTaken used;
    used.reserve(entries.size());
    AliasNumbers numbers;
    std::map<std::string, std::string>& known = drives().aliases[host_dir];
    for (DosDirEntry& e : entries)
        if (is_dos_83_name(e.host_name) && used.insert(upper(e.host_name)).second) e.dos_name = upper(e.host_name);
    for (DosDirEntry& e : entries) {
        if (!e.dos_name.empty()) continue;
        auto it = known.find(e.host_name);
        if (it != known.end() && used.insert(it->second).second) e.dos_name = it->second;
    }
    for (DosDirEntry& e : entries)
        if (e.dos_name.empty()) {
            e.dos_name = make_alias(e.host_name, used, numbers);
            used.insert(e.dos_name);
            known[e.host_name] = e.dos_name;
        }
    sort_entries(entries, &DosDirEntry::dos_name);
    if (from_names) listings[host_dir] = {std::move(read), entries};
    return entries;
}

void split_dos_path(const char* path, std::string& directory, std::string& last)
{
    std::string p = path ? path : "";
    size_t cut = 0;
    if (p.size() >= 2 && p[1] == ':') cut = 2;
    for (size_t i = 0; i < p.size(); ++i)
        if (is_separator(p[i])) cut = i + 1;
    directory = p.substr(0, cut);
    last = p.substr(cut);
}

bool resolve_dos_path(const char* path, bool last_may_be_new, ResolvedPath& out)
{
    out = ResolvedPath{};
    if (!path) return false;
    const char* p = path;
    int drive = current_drive();
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        drive = std::toupper(static_cast<unsigned char>(p[0])) - 'A';
        p += 2;
    }
    const std::string& root = drive_host_root(drive);
    if (root.empty()) return false;

    std::vector<std::string> tokens;
    if (!is_separator(*p)) tokens = drive_current_directory(drive);
    size_t from_cwd = tokens.size();
    size_t length = std::strlen(p);
    bool trailing_separator = length > 0 && is_separator(p[length - 1]);
    std::string token;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || is_separator(p[i])) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += p[i];
        }
    }
    if (trailing_separator) last_may_be_new = false;

    struct Step {
        std::string dos_name, host_name;
    };
    std::vector<Step> stack;
    bool exists = true, directory = true, bound = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        bool last = i + 1 == tokens.size();
        if (!exists) return false;   // only the last component may be new
        if (!directory) return false;
        if (token == ".") continue;
        if (token == "..") {
            if (stack.empty()) return false;   // DOS refuses ".." at a drive's root
            stack.pop_back();
            continue;
        }
        std::string host_dir = root;
        for (const Step& s : stack) host_dir += "/" + s.host_name;
        if (last) {
            if (std::string host_name = bound_host_name(host_dir, token, last_may_be_new); !host_name.empty()) {
                struct stat st;
                const bool there = ::stat((host_dir + "/" + host_name).c_str(), &st) == 0;
                stack.push_back({upper(token), host_name});
                exists = there;
                directory = there && S_ISDIR(st.st_mode);
                bound = true;
                continue;
            }
        }
        std::vector<DosDirEntry> list = dos_list_directory(host_dir, false);
        // The host name spelled exactly wins (of "A.TGA" and "a.tga", "a.tga"
        // reads the second); then the DOS name, then a host name in another case.
        std::string wanted = upper(token);
        const DosDirEntry* hit = nullptr;
        for (const DosDirEntry& e : list)
            if (e.host_name == token) hit = &e;
        if (!hit)
            for (const DosDirEntry& e : list)
                if (e.dos_name == wanted) hit = &e;
        if (!hit)
            for (const DosDirEntry& e : list)
                if (upper(e.host_name) == wanted) {
                    hit = &e;
                    break;
                }
        if (hit) {
            stack.push_back({hit->dos_name, hit->host_name});
            directory = hit->directory;
        } else {
            // The current directory may have gone from the host meanwhile.
            if (!last || !last_may_be_new || i < from_cwd) return false;
            stack.push_back({wanted, token});
            exists = false;
            directory = false;
        }
    }
    if (trailing_separator && !directory) return false;

    out.drive = drive;
    out.host_path = root;
    for (const Step& s : stack) {
        out.host_path += "/" + s.host_name;
        out.dos_components.push_back(s.dos_name);
    }
    out.exists = exists;
    out.directory = exists && directory;
    out.bound = bound;
    return true;
}

std::string dos_host_path(const char* path)
{
    ResolvedPath r;
    return resolve_dos_path(path, true, r) ? r.host_path : std::string();
}

bool dos_is_host_path(const char* argument)
{
    if (!argument || !*argument) return false;
    const std::string word = argument;
    for (size_t at = 0; (at = word.find("..", at)) != std::string::npos; at += 2)
        if ((at == 0 || word[at - 1] == '/') && (at + 2 == word.size() || word[at + 2] == '/')) return true;
    // "/F", "/fp" and "/" alone are switches; "/tmp/x.tga" and "/srv" (a directory) are not.
    return word[0] == '/' && (word.find('/', 1) != std::string::npos || (word.size() > 1 && host_is_directory(word)));
}

namespace {

// A DOS path holds 67 characters; a picture named without a dot is opened
// with ".TGA" added.
constexpr size_t DOS_PATH_LIMIT = 67;

// The DOS name by which the program opens `name` of `host_dir`, a host name
// no DOS path can carry: its alias (one made for it when the DOS view hides
// it). The program's creates under the alias's stem take the name's stem.
std::string bind_host_name(const std::string& host_dir, const std::string& name)
{
    std::string dos_name;
    NamesTaken used;
    for (const DosDirEntry& e : dos_list_directory(host_dir, false)) {
        used.insert(e.dos_name);
        if (e.host_name == name) dos_name = e.dos_name;
    }
    if (dos_name.empty()) {
        AliasNumbers numbers;
        dos_name = make_alias(name, used, numbers);
    }
    const std::string open_name = dos_name.find('.') == std::string::npos ? dos_name + ".TGA" : dos_name;
    drives().bindings.push_back({host_dir, open_name, name, stem_of(dos_name), stem_of(name)});
    return dos_name;
}

// The extensions of the pictures PAVO reads: the TARGA family, the board's
// pictures and the photo formats.
bool is_picture_extension(const std::string& extension)
{
    static const char* const PICTURES[] = {"TGA", "WIN", "BPX", "VST", "PIX", "PNG", "JPG", "JPEG", "JPE", "WEBP", "HEIC", "HEIF", "AVIF"};
    const std::string wanted = upper(extension);
    return std::any_of(std::begin(PICTURES), std::end(PICTURES), [&](const char* p) { return wanted == p; });
}

// A host name (not an 8.3 name, whose outputs are named as DOS names always
// were) whose stem another picture of its directory has too, under another
// extension ("beach day.jpg" beside "beach day.png"): both would give
// "beach day.gif". Such a picture's outputs keep its whole name as their
// stem ("beach day.jpg.gif"), so neither replaces the other's.
void keep_outputs_apart(const std::string& host_dir, const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || is_dos_83_name(name)) return;
    const std::string stem = name.substr(0, dot);
    for (const DosDirEntry& e : dos_list_directory(host_dir, false)) {
        const size_t other = e.host_name.rfind('.');
        if (e.directory || e.host_name == name || other != dot || e.host_name.compare(0, dot, stem) != 0) continue;
        if (!is_picture_extension(e.host_name.substr(other + 1))) continue;
        drives().bindings.push_back({host_dir, upper(name), name, upper(stem), name});
        return;
    }
}

// A host file's name stands as it is in a DOS path of `length` characters.
bool dos_path_carries(const std::string& name, size_t length)
{
    return is_creatable_host_name(name) && length + (name.find('.') == std::string::npos ? 4 : 0) <= DOS_PATH_LIMIT;
}

}  // namespace

int dos_map_host_file(const char* argument, char* dos_path, size_t size)
{
    if (!argument || !*argument) return 0;
    const std::string word = argument;
    const size_t cut = word.rfind('/');
    const std::string name = cut == std::string::npos ? word : word.substr(cut + 1);
    if (!dos_is_host_path(argument)) {
        // A name in the current directory (or below it, through "/"): as it
        // stands, unless DOS cannot carry it.
        if (word[0] == '/' || name.empty()) return 0;
        ResolvedPath directory;
        const std::string part = cut == std::string::npos ? std::string(".") : word.substr(0, cut + 1);
        const bool found = resolve_dos_path(part.c_str(), false, directory) && directory.directory;
        struct stat st;
        if (!found || stat((directory.host_path + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // A host path below the current directory that DOS cannot find
            // either (as named, or with ".TGA" when it has no dot): said why.
            ResolvedPath whole;
            const std::string opened = name.find('.') == std::string::npos ? word + ".TGA" : word;
            if (cut != std::string::npos && !(resolve_dos_path(opened.c_str(), false, whole) && whole.exists && !whole.directory)) {
                dos_report_cause("%s: %s", argument, whole.directory ? "a directory, not a picture" : std::strerror(ENOENT));
                return -1;
            }
            return 0;
        }
        if (dos_path_carries(name, word.size())) {
            keep_outputs_apart(directory.host_path, name);
            return 0;
        }
        const std::string dos = (cut == std::string::npos ? std::string() : word.substr(0, cut + 1)) +
                                bind_host_name(directory.host_path, name);
        if (dos.size() >= size) return 0;
        std::memcpy(dos_path, dos.c_str(), dos.size() + 1);
        return 1;
    }
    struct stat st;
    if (stat(argument, &st) != 0) {
        dos_report_cause("%s: %s", argument, std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        dos_report_cause("%s is %s, not a picture", argument, S_ISDIR(st.st_mode) ? "a directory" : "not a plain file");
        return -1;
    }
    // The directory made absolute, the name kept as given: the output of a
    // symbolic link lands beside the link, not beside the file it names.
    const std::string directory = absolute_host_path(cut == 0 ? std::string("/") : word.substr(0, cut));

    Drives& d = drives();
    int drive = -1;
    for (int i = 0; i < DRIVE_COUNT && drive < 0; ++i)
        if (d.root[size_t(i)] == directory) drive = i;
    for (int i = 3; i < DRIVE_COUNT && drive < 0; ++i)
        if (d.root[size_t(i)].empty()) drive = i;
    if (drive < 0) {
        dos_report_cause("%s: every drive letter is taken", argument);
        return -1;
    }
    if (d.root[size_t(drive)].empty()) {
        d.root[size_t(drive)] = directory;
        d.current[size_t(drive)].clear();
        d.free[size_t(drive)] = DISK_FREE_UNLIMITED;
    }
    const std::string prefix = std::string(1, char('A' + drive)) + ":\\";
    const bool carried = dos_path_carries(name, prefix.size() + name.size());
    if (carried) keep_outputs_apart(directory, name);
    const std::string dos = prefix + (carried ? name : bind_host_name(directory, name));
    if (dos.size() >= size) {
        dos_report_cause("%s: the name is too long for a DOS path", argument);
        return -1;
    }
    std::memcpy(dos_path, dos.c_str(), dos.size() + 1);
    return 1;
}

bool parse_drive_map(const std::string& text, std::vector<std::pair<int, std::string>>& map, std::string& error)
{
    map.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // "C=/dir" or "C:=/dir"
        size_t eq = entry.find('=');
        std::string letter = entry.substr(0, eq);
        if (letter.size() == 2 && letter[1] == ':') letter.resize(1);
        if (eq == std::string::npos || letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) ||
            eq + 1 >= entry.size()) {
            error = "PAVO_DRIVES entry \"" + entry + "\" is not of the form LETTER=DIRECTORY (for example C=/home/me/pictures)";
            return false;
        }
        int drive = std::toupper(static_cast<unsigned char>(letter[0])) - 'A';
        for (const auto& m : map)
            if (m.first == drive) {
                error = std::string("PAVO_DRIVES maps drive ") + char('A' + drive) + ": twice";
                return false;
            }
        map.emplace_back(drive, entry.substr(eq + 1));
    }
    return true;
}

bool parse_disk_free(const std::string& text, std::vector<std::pair<int, int64_t>>& budgets, std::string& error)
{
    std::vector<std::pair<int, std::string>> entries;
    std::string map_error;
    if (!parse_drive_map(text, entries, map_error)) {
        error = "PAVO_DISK_FREE must be a list like C=100000;A=0, not \"" + text + "\"";
        return false;
    }
    budgets.clear();
    for (const auto& [drive, value] : entries) {
        char* end = nullptr;
        long long bytes = std::strtoll(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || bytes < 0) {
            error = std::string("PAVO_DISK_FREE: the free space of drive ") + char('A' + drive) + ": must be a byte count, not \"" +
                    value + "\"";
            return false;
        }
        budgets.emplace_back(drive, int64_t(bytes));
    }
    return true;
}

namespace {

void install_drives(const MachineConfig& config)
{
    Drives& d = drives();
    d = Drives{};

    std::string start = config.start_directory;
    if (start.empty()) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) start = cwd;
    }
    std::vector<std::pair<int, std::string>> map;
    std::string error;
    if (!parse_drive_map(config.drives, map, error)) throw MachineFault(error, 2);
    bool c_mapped = std::any_of(map.begin(), map.end(), [](const auto& m) { return m.first == 2; });
    if (!c_mapped) {
        if (!host_is_directory(start))
            throw MachineFault("the start directory " + start + " (drive C:) is not a directory", 2);
        d.root[2] = absolute_host_path(start);
    }
    for (const auto& [drive, host] : map) {
        if (!host_is_directory(host))
            throw MachineFault(std::string("PAVO_DRIVES maps drive ") + char('A' + drive) + ": to " + host +
                                   ", which is not an existing directory",
                               2);
        d.root[size_t(drive)] = absolute_host_path(host);
    }
    d.free.fill(DISK_FREE_UNLIMITED);
    if (const char* budget = std::getenv("PAVO_DISK_FREE")) {
        std::vector<std::pair<int, int64_t>> budgets;
        if (!parse_disk_free(budget, budgets, error)) throw MachineFault(error, 2);
        for (const auto& [drive, bytes] : budgets) d.free[size_t(drive)] = bytes;
    }
    d.current_drive = 2;
}

PAVO_DEVICE(40, "drives", install_drives);

}  // namespace
