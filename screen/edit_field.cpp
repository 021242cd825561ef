#include "screen/edit_field.h"

#include "platform/bios.h"
#include "platform/winlib.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Keys without a character read as character 0 (or E0h on the grey cursor
// block); they are told apart by their scan codes.
constexpr uint8_t SCAN_F1 = 0x3B, SCAN_F9 = 0x43, SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_LEFT = 0x4B,
                  SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_DEL = 0x53;
constexpr uint8_t CHAR_BACKSPACE = 0x08, CHAR_TAB = 0x09, CHAR_ENTER = 0x0D, CHAR_ESC = 0x1B;

bool has_character(uint16_t key)
{
    uint8_t character = uint8_t(key);
    return character != 0 && character != 0xE0;
}

bool is_end_key(uint16_t key)
{
    if (has_character(key)) {
        uint8_t c = uint8_t(key);
        return c == CHAR_TAB || c == CHAR_ENTER || c == CHAR_ESC;
    }
    uint8_t scan = uint8_t(key >> 8);
    return scan == SCAN_F1 || scan == SCAN_F9 || scan == SCAN_UP || scan == SCAN_DOWN;
}

// The field's cells: the text, blanks to the width, the cursor at n.
void show(const char* text, int row, int column, int width, int n)
{
    draw_field(row, column, width, text);
    win_set_cursor(row, column + n);
}

}  // namespace

void draw_field(int row, int column, int cells, const char* text)
{
    win_repeat(row, column, ' ', cells, BLACK, LIGHTGREY);
    win_print(row, column, std::string(text, strnlen(text, size_t(cells))).c_str(), BLACK, LIGHTGREY);
}

uint16_t edit_read_key() { return bios_key_read(); }

void fit_to_width(char* text, int width)
{
    if (width >= 0 && std::strlen(text) > size_t(width)) text[width] = '\0';
}

uint16_t edit_field(char* text, int row, int column, int width, EditMode mode, uint16_t first_key)
{
    if (width < 1) return first_key;
    // The field holds `width` characters; a longer text (a path from the
    // parameter file) is shown and kept only as far as the field reaches.
    fit_to_width(text, width);
    int n = 0;
    show(text, row, column, width, n);
    for (uint16_t key = first_key;; key = edit_read_key()) {
        if (is_end_key(key)) return key;
        int length = int(std::strlen(text));
        if (!has_character(key)) {
            switch (uint8_t(key >> 8)) {
            case SCAN_HOME: n = 0; break;
            case SCAN_LEFT: if (n > 0) --n; break;
            case SCAN_RIGHT: if (n < length && n < width - 1) ++n; break;
            case SCAN_END: n = length < width ? length : width - 1; break;
            case SCAN_DEL:
                if (n < length) std::memmove(text + n, text + n + 1, size_t(length - n));
                break;
            default: break;   // other keys without a character do nothing
            }
        } else if (uint8_t(key) == CHAR_BACKSPACE) {
            int at = n > 0 ? n - 1 : 0;
            if (at < length) std::memmove(text + at, text + at + 1, size_t(length - at));
            n = at;
        } else {
            unsigned char c = uint8_t(key);
            if (c < 0x20) continue;   // control characters are no text
            if (mode == EditMode::digits && !std::isdigit(c)) continue;
            if (mode == EditMode::upper && c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
            if (win_insert_on() && n < length) {
                // Characters pushed past the width are lost.
                int keep = length < width ? length : width - 1;
                std::memmove(text + n + 1, text + n, size_t(keep - n));
                text[keep + 1] = '\0';
                text[n] = char(c);
            } else {
                text[n] = char(c);
                if (n == length) text[n + 1] = '\0';
            }
            if (n < width - 1) ++n;
        }
        show(text, row, column, width, n);
    }
}
