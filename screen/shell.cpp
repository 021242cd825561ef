#include "screen/shell.h"

#include "core/settings.h"
#include "platform/dos.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "core/mouse_calls.h"
#include "screen/picture_browser.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int16_t MESSAGE_TICKS = 25;

// The selection is found again by name afterwards: the shell may have
// removed or added files.
void remember_selection()
{
    PictureList& list = picture_list;
    if (list.dir_selected < 0 || list.dir_selected >= list.dir_size) {
        list.selected_name[0] = '\0';
        return;
    }
    std::memcpy(list.selected_name, list.dir_entry[size_t(list.dir_selected)].fname, FNAME_LENGTH);
    list.selected_name[FNAME_LENGTH - 1] = '\0';
}

// Back to the start directory on its drive: the parameter file and the help
// file are found there whatever the shell did.
void return_to_start_dir()
{
    const char* start = run_state.start_dir;
    if (std::isalpha((unsigned char)start[0]) && start[1] == ':')
        win_select_drive(std::toupper((unsigned char)start[0]) - 'A');
    char directory[PATHLENGTH];
    std::strcpy(directory, start);
    size_t length = std::strlen(directory);
    // "C:\PAVO\" is changed to as "C:\PAVO"; a root keeps its backslash.
    if (length > 3 && directory[length - 1] == '\\') directory[length - 1] = '\0';
    dos_change_directory(directory);
}

// Without a terminal there is no shell to hand it to: said on the button,
// as the control screen says a problem in the field concerned.
void shell_not_available()
{
    const CellRect& button = control_layout.shell;
    win_print(button.row0, button.column0, "NO SHELL", WHITE, RED);
    win_wait_ticks(MESSAGE_TICKS);
    draw_shell_button();
}

}  // namespace

void draw_shell_button()
{
    const CellRect& button = control_layout.shell;
    win_print(button.row0, button.column0, "  SHELL ", BLACK, LIGHTGREY);
}

ControlOutcome shell_to_dos()
{
    if (!dos_shell_available()) {
        hide_mouse();
        shell_not_available();
        return ControlOutcome::STAY;
    }
    win_set_cursor(0, 0);
    remember_selection();
    hide_mouse();
    win_underline_cursor();
    win_clear(WHITE, BLUE);

    dos_run_shell();

    // The shell's screen goes; the text mode stays as the shell left it.
    win_clear(WHITE, BLUE);
    return_to_start_dir();
    refresh_picture_list();
    // The shell may have set the mouse driver up for itself.
    return ControlOutcome::PANEL | ControlOutcome::MOUSE_SETUP | ControlOutcome::POINTER_BACK;
}
