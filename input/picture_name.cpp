/*
 * Keeps the one picture name as it was given and expands it to the name to open only on request.
 * Setting it and checking a file against it share that expansion, so a name that was accepted also
 * expands later.
 */
#include "input/picture_name.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "platform/dos.h"

#include <cstring>
#include <string>

namespace {

char name_storage[NAMELENGTH];
static_assert(PICTURE_NAME_BUFFER <= sizeof name_storage, "a usable name fits the picture's name");

void reset_picture_name() { std::memset(name_storage, 0, sizeof name_storage); }

}  // namespace

PAVO_STATE_RESET(reset_picture_name);

const char* picture_name() { return name_storage; }

bool picture_file_name(const char* name, char (&file)[PICTURE_NAME_BUFFER])
{
    const size_t length = strnlen(name, PICTURE_NAME_BUFFER);
    const bool has_dot = std::memchr(name, '.', length) != nullptr;
    // Leaves a byte for the terminator: 67 characters fit with a dot, 63 without (63 + 4 = 67).
    // Longer names count as 68 and fail.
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
    // A caller may pass picture_name() itself; strcpy onto its own source is undefined.
    if (name != name_storage) std::strcpy(name_storage, name);
    return true;
}

bool names_picture(const char* file_name)
{
    char picture[PICTURE_NAME_BUFFER];
    // An unset name would otherwise expand to a bare ".TGA" and be compared as a file.
    if (name_storage[0] == '\0' || !picture_file_name(name_storage, picture)) return false;
    // The same file under any name: its own, another case, a symbolic or a hard link.
    if (!dos_same_file(picture, file_name)) return false;
    dos_report_cause("%s is the picture being converted (%s): not overwritten", file_name, picture);
    return true;
}
