#include "core/batch_names.h"

#include "core/settings.h"

#include <cstring>
#include <string>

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

// Past the last drive or directory separator of `name`.
const char* last_component(const char* name)
{
    const char* last = name;
    for (const char* s; (s = std::strpbrk(last, SEPARATORS)) != nullptr;) last = s + 1;
    return last;
}

std::string batch_output_name(char* name)
{
    const char* picture = run_state.picture_name;
    if (!run_state.target_given) {
        std::strcpy(name, picture);
        return "";
    }
    std::strcpy(name, settings.target_path);
    std::strcat(name, last_component(picture));
    // O used as a plain prefix ("OC:\OUT" gives C:\OUTPIC): the PIK writers
    // take the name's last component (OUTPIC) and put it in the directory
    // that holds it, not after the prefix a second time.
    const char* target = settings.target_path;
    return std::string(target, size_t(last_component(target) - target));
}

