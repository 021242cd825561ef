#include "input/picture_name.h"

#include "core/settings.h"
#include "platform/dos.h"

#include <cstring>
#include <string>

static_assert(PICTURE_NAME_BUFFER <= sizeof RunState{}.picture_name, "a usable name fits picture_name");

bool picture_file_name(const char* name, char (&file)[PICTURE_NAME_BUFFER])
{
    const size_t length = strnlen(name, PICTURE_NAME_BUFFER);
    const bool has_dot = std::memchr(name, '.', length) != nullptr;
    if (length + (has_dot ? 0 : 4) >= PICTURE_NAME_BUFFER) return false;
    std::memcpy(file, name, length);
    file[length] = 0;
    if (!has_dot) std::strcat(file, ".TGA");
    return true;
}

bool picture_name_fits(const char* name)
{
    char file[PICTURE_NAME_BUFFER];
    return picture_file_name(name, file);
}

bool set_picture_name(const char* name)
{
    if (!picture_name_fits(name)) return false;
    if (name != run_state.picture_name) std::strcpy(run_state.picture_name, name);
    return true;
}

bool names_picture(const char* file_name)
{
    const std::string target = dos_host_path(file_name);
    if (target.empty()) return false;
    char picture[PICTURE_NAME_BUFFER];
    if (run_state.picture_name[0] == '\0' || !picture_file_name(run_state.picture_name, picture)) return false;
    return dos_host_path(picture) == target;
}
