#include "screen/help_screen.h"

#include "core/settings.h"
#include "platform/dos.h"
#include "platform/winlib.h"
#include "core/mouse_calls.h"

#include <array>
#include <cstring>

namespace {

constexpr const char* HELP_FILE = "PAVO.HLP";
constexpr int HELP_LINES = 23;
constexpr int HELP_WIDTH = 80;
constexpr int TAB_BLANKS = 7;
constexpr int FIRST_HELP_ROW = 2;    // the first line lies on the title box's lower edge
constexpr char CTRL_Z = 0x1A;        // a text file ends here under DOS

// The file as DOS reads it in text mode: a carriage return before a line
// feed disappears, and Ctrl-Z ends the file.
struct TextReader {
    int handle;
    std::array<char, 512> buffer{};
    int at = 0, end = 0;
    bool ended = false;

    int raw()
    {
        if (at == end) {
            end = dos_read(handle, buffer.data(), unsigned(buffer.size()));
            at = 0;
            if (end <= 0) {
                end = 0;
                return -1;
            }
        }
        return (unsigned char)buffer[size_t(at++)];
    }
    int peek()
    {
        int c = raw();
        if (c >= 0) --at;
        return c;
    }
    // The next character, '\n' for a line break, -1 at the end.
    int next()
    {
        if (ended) return -1;
        int c = raw();
        if (c == '\r' && peek() == '\n') c = raw();
        if (c == CTRL_Z || c < 0) {
            ended = true;
            return -1;
        }
        return c;
    }
};

int open_help_file()
{
    char path[PATHLENGTH + 16];
    std::strcpy(path, run_state.start_dir);
    std::strcat(path, HELP_FILE);
    int handle = dos_open(path, DOS_READ);
    return handle >= 0 ? handle : dos_open_installed(HELP_FILE);
}

void show_help_lines(int handle)
{
    TextReader reader{handle};
    for (int line = 0; line < HELP_LINES; ++line) {
        char text[HELP_WIDTH];
        int length = 0;
        int c = reader.next();
        if (c < 0) break;
        for (; c >= 0 && c != '\n'; c = reader.next()) {
            if (c == '\t') {
                for (int i = 0; i < TAB_BLANKS && length < HELP_WIDTH; ++i) text[length++] = ' ';
            } else {
                text[length++] = char(c);
            }
            if (length == HELP_WIDTH) {
                // The rest of a long line is read and dropped.
                while (c >= 0 && c != '\n') c = reader.next();
                break;
            }
        }
        for (int column = 0; column < length; ++column)
            win_repeat(FIRST_HELP_ROW + line, column, text[column], 1, WHITE, BLUE);
    }
}

void help_file_missing()
{
    win_clear(WHITE, BLUE);
    win_box(13, 0, 15, 79, GREEN, BLACK);
    win_recolour(14, 1, 14, 78, BLACK, WHITE);
    win_print(14, 10, "Help Screen (Pavo.hlp) not Found - Any key to continue", BLACK, LIGHTGREY);
    win_tone(500, 1);
}

// Until a key or a left press, looking once a tick.
void wait_for_key_or_press()
{
    for (;;) {
        if (mouse_press_count(0) > 0) return;
        if (win_key_waiting()) {
            win_key_flush();
            return;
        }
        win_wait_ticks(1);
    }
}

}  // namespace

ControlOutcome show_help()
{
    hide_mouse();
    win_clear(WHITE, BLUE);
    mouse_press_count(0);
    win_hide_cursor();
    win_box(0, 0, 2, 79, GREEN, BLACK);
    win_recolour(1, 1, 1, 78, BLACK, WHITE);
    win_print(1, 35, "  Pavo  ", BLACK, LIGHTGREY);

    int handle = open_help_file();
    if (handle < 0) {
        help_file_missing();
    } else {
        show_help_lines(handle);
        dos_close(handle);
    }

    win_key_flush();
    wait_for_key_or_press();
    win_key_flush();
    return ControlOutcome::SCREEN_AGAIN;
}
