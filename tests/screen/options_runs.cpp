/*
 * Turns the dumps a scripted run leaves under root into values tests can compare: tone pairs, the
 * tones added between two dumps, and pixel bytes.
 */
#include "options_runs.h"

#include <sstream>

ToneList OptionsRun::tones(const std::string& name) const
{
    ToneList list;
    std::istringstream in(read_file(root / (name + ".txt")));
    unsigned hertz, ticks;
    while (in >> hertz >> ticks) list.emplace_back(hertz, ticks);
    return list;
}

ToneList OptionsRun::tones_between(const std::string& before, const std::string& after) const
{
    ToneList earlier = tones(before), later = tones(after);
    // The size test must come first, as std::equal reads as many entries of later as earlier has.
    // ADD_FAILURE fails the test even where the caller expects an empty list.
    if (later.size() < earlier.size() || !std::equal(earlier.begin(), earlier.end(), later.begin())) {
        ADD_FAILURE() << "tone list " << after << " does not follow " << before;
        return {};
    }
    return ToneList(later.begin() + long(earlier.size()), later.end());
}

std::vector<uint8_t> OptionsRun::board(const std::string& name) const
{
    // P6 header: "P6\n512 512\n255\n" or with other white space; the pixels follow the third number.
    const std::string data = read_file(root / (name + ".ppm"));
    size_t at = 0;
    for (int field = 0; field < 4 && at < data.size(); ++field) {
        while (at < data.size() && std::isspace((unsigned char)data[at])) ++at;
        while (at < data.size() && !std::isspace((unsigned char)data[at])) ++at;
    }
    if (at >= data.size()) {
        ADD_FAILURE() << name << ": not a board dump";
        return {};
    }
    // After four fields, at rests on the single white space behind 255 (index 14 in "P6\n512
    // 512\n255\n"), so pixels start at 15. Skipping further white space could swallow pixel bytes.
    return std::vector<uint8_t>(data.begin() + long(at) + 1, data.end());
}
