// PAVO.PRM: the settings as one line of switch words, read back through the
// switch parser.
#include "core/parameter_file.h"

#include "core/settings.h"
#include "core/switches.h"
#include "platform/dos.h"
#include "platform/winlib.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The brightness in quarters as the DOS C library's "%-2.1f" printed it:
// one decimal, a half rounded away from zero. A quarter always ends in 5 in
// the hundredths, so round-half-to-even would write 5 quarters (1.25) as
// 1.2, read back as 4; away from zero it is 1.3, read back as 5 again.
std::string brightness_word(int quarters)
{
    const int tenths = (quarters * 10 + (quarters < 0 ? -2 : 2)) / 4;   // division truncates toward zero
    const int magnitude = tenths < 0 ? -tenths : tenths;
    char text[16];
    std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", magnitude / 10, magnitude % 10);
    return text;
}

}  // namespace

int16_t write_parameter_file()
{
    // Written byte for byte: no line end, no translation.
    char line[2 * PATHLENGTH + 96];
    int length = std::snprintf(line, sizeof line, "Default Parameters B%-2s D%d E%d F%d M%d O%s o%d P%s p%d Z%d",
                               brightness_word(settings.bright_adjustment).c_str(), settings.diffusion_adjustment,
                               int(settings.expanded_vga) + 1, int(settings.output_type) + 1,
                               int(settings.display_mode) + 1, settings.target_path, int(settings.color_option) + 1, settings.picture_path,
                               settings.pattern + 1, settings.zoom_mode + 1);
    int handle = dos_create(PARAMETER_FILE_NAME);
    if (handle < 0) return -1;
    int written = dos_write(handle, line, unsigned(length));
    int closed = dos_close(handle);
    // A short write leaves a file without its final Z word, which the reader
    // refuses; the caller hears of it too.
    if (written != length) return -1;
    return int16_t(closed);
}

namespace {

constexpr char END_OF_TEXT = 0x1A;   // Ctrl-Z ends a DOS text file

struct ParameterWords {
    std::array<std::array<char, PARAMETER_WORD_LENGTH>, PARAMETER_WORDS> text{};
    int count = 0;
    bool overflow = false;    // more words, or longer ones, than the storage holds
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits the file into blank-separated words. A file that does not fit the
// storage is marked, so that it is refused whole rather than cut short.
void read_words(int handle, ParameterWords& words)
{
    char buffer[512];
    int length = -1;   // of the word being read, -1 between words
    for (;;) {
        int got = dos_read(handle, buffer, sizeof buffer);
        if (got <= 0) return;
        for (int i = 0; i < got; ++i) {
            char c = buffer[i];
            if (c == END_OF_TEXT) return;
            if (is_blank(c)) {
                length = -1;
                continue;
            }
            if (length < 0) {
                if (words.count == PARAMETER_WORDS) {
                    words.overflow = true;
                    return;
                }
                length = 0;
                ++words.count;
            }
            auto& word = words.text[size_t(words.count - 1)];
            if (length + 1 >= PARAMETER_WORD_LENGTH) {
                words.overflow = true;
                return;
            }
            word[size_t(length++)] = c;
            word[size_t(length)] = '\0';
        }
    }
}

}  // namespace

int16_t read_parameter_file()
{
    int handle = dos_open(PARAMETER_FILE_NAME, DOS_READ);
    if (handle < 0) return -1;
    ParameterWords words;
    read_words(handle, words);
    dos_close(handle);

    // The writer always ends with the Z word: without it the file was cut short.
    if (words.overflow || words.count == 0 || words.text[size_t(words.count - 1)][0] != 'Z') {
        dos_printf("Bad parameter file....ignoring");
        win_wait_ticks(50);
        return -1;
    }
    std::array<const char*, PARAMETER_WORDS> list{};
    for (int i = 0; i < words.count; ++i) list[size_t(i)] = words.text[size_t(i)].data();
    return parse_switches(words.count, list.data());
}
