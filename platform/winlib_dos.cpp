// The text-window library's DOS helpers: current directory with its drive,
// find first / next, select drive, and the path check.
#include "platform/winlib.h"

#include "platform/drives.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A fully qualified DOS path ("C:\" + directories + name) holds at most 66
// characters: 64 for the directory as DOS keeps it, plus drive and colon.
constexpr size_t QUALIFIED_PATH_MAX = 66;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Letters, digits and the fourteen specials; the first dot of a component
// parts name from extension, a second one is not a name character.
bool component_characters_valid(const std::string& component)
{
    bool dot_seen = false;
    for (char c : component) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (dot_seen) return false;
            dot_seen = true;
        } else if (!((std::isalnum(u) && u < 0x80) || is_dos_name_special(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int win_get_current_directory(char* buffer, size_t size)
{
    char directory[80];
    int drive = dos_get_drive();
    if (!buffer || dos_get_current_directory(0, directory, sizeof directory) != 0) return -1;
    std::string text = std::string(1, char('A' + drive)) + ":\\" + directory;
    if (text.size() + 1 > size) return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int win_find_first(const char* pattern, uint8_t attributes, DosFindData& found)
{
    return dos_find_first(pattern, attributes, found);
}

int win_find_next(DosFindData& found) { return dos_find_next(found); }

int win_select_drive(int drive) { return dos_set_drive(drive); }

bool win_qualify_path(const char* path)
{
    if (!path || !*path) return false;
    const char* p = path;
    int drive = dos_get_drive();
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        drive = std::toupper(static_cast<unsigned char>(p[0])) - 'A';
        p += 2;
    }
    char current[80];
    if (dos_get_current_directory(drive + 1, current, sizeof current) != 0) return false;

    std::vector<std::string> components;
    if (!is_separator(*p)) {
        std::string part;
        for (const char* c = current;; ++c) {
            if (*c == '\\' || *c == '\0') {
                if (!part.empty()) components.push_back(part);
                part.clear();
                if (*c == '\0') break;
            } else {
                part += *c;
            }
        }
    }

    // Components between separators; an empty one is allowed only where the
    // path begins at the root or ends with a separator (a directory).
    size_t length = std::strlen(p);
    size_t start = is_separator(*p) ? 1 : 0;
    while (start < length) {
        size_t end = start;
        while (end < length && !is_separator(p[end])) ++end;
        std::string component(p + start, end - start);
        if (component.empty()) return false;
        if (component == "..") {
            if (components.empty()) return false;
            components.pop_back();
        } else if (component != ".") {
            if (!component_characters_valid(component)) return false;
            components.push_back(component);
        }
        start = end + 1;
    }

    std::string qualified = std::string(1, char('A' + drive)) + ":\\";
    for (size_t i = 0; i < components.size(); ++i) qualified += (i ? "\\" : "") + components[i];
    return qualified.size() <= QUALIFIED_PATH_MAX;
}
