#include "core/batch_names.h"

#include "core/settings.h"
#include "input/picture_name.h"

#include <cstring>

namespace {

// What ends a drive or a directory in a name the command line gives.
constexpr const char* SEPARATORS = ":\\/";

bool names_directory(const char* name) { return std::strpbrk(name, SEPARATORS) != nullptr; }

}  // namespace

void batch_picture_name(const char* argument, char* picture)
{
    picture[0] = '\0';
    if (!names_directory(argument) && std::strcmp(settings.picture_path, run_state.start_dir) != 0)
        std::strcpy(picture, settings.picture_path);
    std::strncat(picture, argument, NAMELENGTH);
}

const char* batch_output_name(char* name)
{
    const char* picture = picture_name();
    if (std::strcmp(settings.target_path, run_state.start_dir) == 0) {
        std::strcpy(name, picture);
        return "";
    }
    const char* last = picture;
    for (const char* s; (s = std::strpbrk(last, SEPARATORS)) != nullptr;) last = s + 1;
    std::strcpy(name, settings.target_path);
    std::strcat(name, last);
    return settings.target_path;
}

