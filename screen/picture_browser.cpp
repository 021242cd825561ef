/*
 * Keeps picture_list in step with the directory in settings.picture_path and loads the entry
 * chosen by row or by typed name. edit_picture_path checks the path and rebuilds the list;
 * build_picture_list and refresh_picture_list both fill it through find_pictures, whose callback
 * ends a search once the slots are full. File names are appended directly to picture_path, so the
 * path has to end in a separator. The choice lives in two places, the index set by select_picture
 * and selected_name, which lets a rebuilt list find the entry again.
 */
#include "screen/picture_browser.h"

#include "board/card_check.h"
#include "core/settings.h"
#include "core/services.h"
#include "input/picture_loader.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/board_tool_buttons.h"
#include "screen/control_layout.h"
#include "screen/edit_field.h"
#include "core/mouse_calls.h"
#include "core/drive_checks.h"
#include "screen/output_name.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int PATH_ROW = control_layout.picture_path.row0, PATH_COLUMN = control_layout.picture_path.column0;
constexpr int PATH_FIELD_CELLS = cells_of(control_layout.picture_path);
constexpr int PATH_EDIT_WIDTH = 28;
constexpr int TYPED_ROW = control_layout.typed_name.row0, TYPED_COLUMN = control_layout.typed_name.column0;
constexpr int TYPED_FIELD_CELLS = cells_of(control_layout.typed_name);
constexpr int TYPED_EDIT_WIDTH = 13;
constexpr int MESSAGE_TICKS = 30;

// The patterns after the board's own picture extension, in listing order.
// Photos follow the TARGA kinds under their DOS names: HOLIDAY.JPG,
// PHOTO~1.JPE for a .jpeg, BEACH~1.WEB for a .webp, IMG~1.HEI for a .heic.
constexpr const char* PICTURE_PATTERNS[] = {"*.TGA", "*.WIN", "*.BPX", "*.VST", "*.PNG", "*.JPG", "*.JPE", "*.WEB", "*.HEI"};
// After the DOS shell only these are looked for again.
constexpr int REFRESH_PATTERNS = 2;

// A second list, filled while the list is refreshed.
std::array<DirEntry, DIR_SLOTS> refreshed_entries;

std::string board_pattern() { return std::string("*") + board_extension; }

// Copies `name` into a list slot; a slot holds 12 characters and the terminator.
void set_entry(DirEntry& entry, const char* name)
{
    // Clearing first supplies the terminator: strncpy copies at most 13 characters here and adds
    // none when it cuts a name.
    std::memset(entry.fname, 0, sizeof entry.fname);
    std::strncpy(entry.fname, name, sizeof entry.fname - 1);
}

// Plain files of picture_path matching `pattern`, in the directory's order.
template <typename Each>
void find_pictures(const std::string& pattern, Each each)
{
    std::string search = std::string(settings.picture_path) + pattern;
    DosFindData found;
    // A false from the callback ends the search early, which is how a full list stops it.
    for (int status = win_find_first(search.c_str(), 0, found); status == 0; status = win_find_next(found))
        if (!each(found.name)) break;
}

// A plain file of that exact name (wildcards never count as a name). Gives
// the name as the directory holds it.
bool find_file(const char* path, char* found_name = nullptr)
{
    if (std::strpbrk(path, "*?")) return false;
    DosFindData found;
    if (win_find_first(path, 0, found) != 0) return false;
    // The caller's buffer must be as large as DosFindData::name, since the copy is unbounded.
    if (found_name) std::strcpy(found_name, found.name);
    return true;
}

// The comparison is exact, case included, so callers pass the spelling the directory gave. Returns
// the first match, or -1.
int16_t find_in_list(const char* name)
{
    for (int16_t i = 0; i < picture_list.dir_size; ++i)
        if (std::strcmp(picture_list.dir_entry[size_t(i)].fname, name) == 0) return i;
    return -1;
}

// The picture's full name: picture_path + name. Loading it makes it the
// picture's name; one too long to open is refused by the load.
std::string name_picture(const char* name)
{
    return std::string(settings.picture_path) + name;
}

// The text stays on the field after the wait; the caller has to repaint or blank it.
void field_message(int row, int column, const char* text, unsigned ticks)
{
    beep();
    win_print(row, column, text, WHITE, RED);
    win_wait_ticks(ticks);
}

void blank_typed_name() { win_repeat(TYPED_ROW, TYPED_COLUMN, ' ', TYPED_FIELD_CELLS, BLACK, LIGHTGREY); }

bool left_button_down()
{
    // Mouse function 3 returns the button state in BX, with bit 0 for the left button. Without a
    // mouse this is false, so the scroll loops run once per call.
    return run_state.mouse_present && (mouse_function(3).bx & 1);
}

}  // namespace

void draw_picture_path()
{
    // The field holds 29 cells; the rest of a longer path would run over its frame.
    draw_field(PATH_ROW, PATH_COLUMN, PATH_FIELD_CELLS, settings.picture_path);
}

void build_picture_list()
{
    PictureList& list = picture_list;
    for (DirEntry& e : list.dir_entry) std::memset(e.fname, 0, sizeof e.fname);
    list.dir_size = 0;
    list.dir_top = 0;
    // Only the index is dropped. selected_name keeps its text so that append can choose the same
    // file again when the search meets it.
    select_picture(-1);
    auto append = [&](const char* name) {
        if (list.dir_size >= DIR_SLOTS) return false;
        // dir_size is still the index of the slot about to be filled, because it is raised only in
        // the next statement.
        if (list.selected_name[0] && std::strcmp(name, list.selected_name) == 0) select_picture(list.dir_size);
        set_entry(list.dir_entry[size_t(list.dir_size++)], name);
        // False as soon as the last slot is taken, so the directory is not read further for
        // nothing.
        return list.dir_size < DIR_SLOTS;
    };
    find_pictures(board_pattern(), append);
    for (const char* pattern : PICTURE_PATTERNS)
        if (list.dir_size < DIR_SLOTS) find_pictures(pattern, append);
}

// Works in refreshed_entries while the old list is still being read: first the surviving entries
// in their old order, then the newly found ones. The finished array replaces the list in one
// assignment.
void refresh_picture_list()
{
    PictureList& list = picture_list;
    for (DirEntry& e : refreshed_entries) std::memset(e.fname, 0, sizeof e.fname);
    int16_t size = 0;
    for (int16_t i = 0; i < list.dir_size; ++i) {
        std::string path = std::string(settings.picture_path) + list.dir_entry[size_t(i)].fname;
        if (find_file(path.c_str())) refreshed_entries[size_t(size++)] = list.dir_entry[size_t(i)];
    }
    // Captures size by reference, so it also sees names appended since the refresh began. Without
    // this test every surviving file would be listed a second time by the searches below.
    auto known = [&size](const char* name) {
        for (int16_t i = 0; i < size; ++i)
            if (std::strcmp(refreshed_entries[size_t(i)].fname, name) == 0) return true;
        return false;
    };
    // The list keeps the first 100, as a fresh list does.
    auto append = [&size, &known](const char* name) {
        if (size >= DIR_SLOTS) return false;
        if (!known(name)) set_entry(refreshed_entries[size_t(size++)], name);
        return size < DIR_SLOTS;
    };
    find_pictures(board_pattern(), append);
    for (int p = 0; p < REFRESH_PATTERNS; ++p)
        if (size < DIR_SLOTS) find_pictures(PICTURE_PATTERNS[p], append);

    list.dir_entry = refreshed_entries;
    list.dir_size = size;
    // The index is looked up anew because vanished entries shift the later ones: if entry 2 is
    // gone, a selection at 4 moves to 3.
    select_picture(list.selected_name[0] ? find_in_list(list.selected_name) : int16_t(-1));
    if (list.dir_selected < 0) {
        list.selected_name[0] = '\0';
        list.dir_top = 0;
    } else {
        // A list shorter than the window starts at its first entry; otherwise the chosen entry
        // becomes the top row.
        list.dir_top = size < LIST_ROWS ? 0 : list.dir_selected;
    }
}

void scroll_list_up()
{
    // The body runs before the button is tested, so a key press or a short click still moves one
    // row. At the end of the list the loop just waits for the release.
    do {
        if (picture_list.dir_top > 0) {
            --picture_list.dir_top;
            draw_picture_list();
        }
    } while (left_button_down());
}

void scroll_list_down()
{
    do {
        // dir_size - LIST_ROWS is the last top that still fills the window. For a shorter list it
        // is negative, so nothing scrolls.
        if (picture_list.dir_top < picture_list.dir_size - LIST_ROWS) {
            ++picture_list.dir_top;
            draw_picture_list();
        }
    } while (left_button_down());
}

void report_unreadable(int16_t result)
{
    if (result != -3) {
        WinHandle window = win_create(3, 68, LIGHTGREY << 4 | BLACK);
        // Creating and showing can fail separately: the window is hidden only if it was shown, but
        // destroyed whenever it was created. The beep and the wait happen either way.
        bool shown = window != WIN_NONE && win_show(window, 12, 5, 1, 4) == 0;
        if (shown) win_write(window, 1, 20, "Unable to read file .........");
        win_hide_cursor();
        beep();
        win_wait_ticks(40);
        win_key_flush();
        if (window != WIN_NONE) {
            if (shown) win_hide(window);
            win_destroy(window);
        }
    }
    select_picture(-1);
    draw_picture_list();
}

void select_listed_picture(int16_t row)
{
    PictureList& list = picture_list;
    // Converts a screen row to an entry: with the first list row at 8, row 10 and dir_top 5 give
    // entry 7. Rows below the last entry fall outside the range and leave the selection alone.
    int i = row - LIST_FIRST_ROW + list.dir_top;
    if (i < 0 || i >= list.dir_size) {
        draw_picture_list();
        return;
    }
    select_picture(int16_t(i));
    std::strcpy(list.selected_name, list.dir_entry[size_t(i)].fname);
    draw_picture_list();

    const std::string name = name_picture(list.selected_name);
    run_state.preview_mode = 0;
    int16_t result = load_picture_on_screen(name.c_str());
    if (result != 0) {
        run_state.output_name_valid = 0;
        report_unreadable(result);
    } else {
        // propose_output_name below never clears this flag, so a proposed name whose file does not
        // exist yet still counts as accepted.
        run_state.output_name_valid = TRUE_FLAG;
        run_state.crop_on = 0;
        draw_crop();
        draw_spot_meter();
    }
    // Tests the index, not selected_name: report_unreadable drops only the index, so after a
    // failed load the proposal contains no picture name.
    propose_output_name(list.dir_selected >= 0 ? list.selected_name : "");
}

void enter_typed_name()
{
    PictureList& list = picture_list;
    win_key_flush();
    win_set_cursor(TYPED_ROW, TYPED_COLUMN);
    win_underline_cursor();
    // The edit starts empty, so leaving it without typing ends in the return below, with the
    // selection and list unchanged.
    list.typed_name[0] = '\0';
    edit_field(list.typed_name, TYPED_ROW, TYPED_COLUMN, TYPED_EDIT_WIDTH, EditMode::upper, edit_read_key());
    win_hide_cursor();
    if (!list.typed_name[0]) return;

    // A name only: the picture path says where. "/" separates directories too.
    if (std::strpbrk(list.typed_name, ":\\/")) {
        field_message(TYPED_ROW, TYPED_COLUMN, "   No Paths!  ", MESSAGE_TICKS);
        list.typed_name[0] = '\0';
        blank_typed_name();
        return;
    }

    char found_name[sizeof(DosFindData::name)];
    std::string path = std::string(settings.picture_path) + list.typed_name;
    if (!find_file(path.c_str(), found_name)) {
        field_message(TYPED_ROW, TYPED_COLUMN, " File Missing ", MESSAGE_TICKS);
        list.typed_name[0] = '\0';
        blank_typed_name();
        return;
    }
    // Looks up the directory's spelling rather than the typed one, because find_in_list matches
    // exactly.
    int16_t index = find_in_list(found_name);
    if (index < 0) {
        // A full list has no slot for it: the picture could not be shown as chosen.
        if (list.dir_size >= DIR_SLOTS) {
            field_message(TYPED_ROW, TYPED_COLUMN, "  List Full   ", MESSAGE_TICKS);
            list.typed_name[0] = '\0';
            blank_typed_name();
            return;
        }
        // A file that exists but is not listed, such as one with another extension, goes to the
        // end of the list without a new search.
        set_entry(list.dir_entry[size_t(list.dir_size++)], found_name);
        index = find_in_list(found_name);
    }
    std::strcpy(list.selected_name, found_name);
    select_picture(index);
    // Scrolls only when the entry is out of view. With nine rows and 30 entries, index 10 becomes
    // the top itself, while index 25 gives top 21 so that the window stays full. A negative top
    // becomes 0.
    if (index < list.dir_top || index >= list.dir_top + LIST_ROWS) {
        int16_t top = index < list.dir_size - LIST_ROWS ? index : int16_t(list.dir_size - LIST_ROWS);
        list.dir_top = top > 0 ? top : 0;
    }
    draw_picture_list();
    const std::string name = name_picture(found_name);
    int16_t result = load_picture_on_screen(name.c_str());
    if (result != 0) report_unreadable(result);
    blank_typed_name();
}

void edit_picture_path(bool interactive)
{
    char* path = settings.picture_path;
    win_key_flush();
    // The old path whole: a refused floppy brings it back uncut.
    char old_path[PATHLENGTH];
    // Falls back to the start directory when the last check failed or the path is empty, so a
    // refused path is never what gets restored.
    std::strcpy(old_path, picture_list.path_valid && path[0] ? path : run_state.start_dir);
    // The field has 29 cells but an edit holds 28 characters: show what is edited.
    if (interactive) fit_to_width(path, PATH_EDIT_WIDTH);
    draw_picture_path();
    win_set_cursor(PATH_ROW, PATH_COLUMN);

    if (interactive) {
        win_underline_cursor();
        edit_field(path, PATH_ROW, PATH_COLUMN, PATH_EDIT_WIDTH, EditMode::upper, edit_read_key());
        // An emptied field means the current directory.
        if (!path[0]) win_get_current_directory(path, PATHLENGTH);
    }

    if (floppy_missing(path)) {
        picture_list.path_valid = 0;
        win_hide_cursor();
        char message[PATH_FIELD_CELLS + 1];
        std::snprintf(message, sizeof message, "    %c: Drive Not Available   ", path[0]);
        field_message(PATH_ROW, PATH_COLUMN, message, MESSAGE_TICKS);
        draw_picture_path();
        std::strcpy(path, old_path);
    } else {
        size_t length = std::strlen(path);
        if (length > 0 && path[length - 1] != '\\' && length + 1 < size_t(PATHLENGTH)) std::strcat(path, "\\");
        draw_picture_path();
        std::string search = std::string(path) + "*.*";
        DosFindData found;
        // The directory attribute lets subdirectories match as well as plain files, so a directory
        // that holds no files of its own can still pass.
        if (win_find_first(search.c_str(), DOS_ATTR_DIRECTORY, found) != 0) {
            win_hide_cursor();
            field_message(PATH_ROW, PATH_COLUMN, "      Path Not Found         ", MESSAGE_TICKS);
            draw_picture_path();
            picture_list.path_valid = 0;
        } else {
            picture_list.path_valid = TRUE_FLAG;
            if (run_state.spot_meter_on) erase_outline(spot_outline);
            if (run_state.crop_on) erase_outline(crop_outline);
        }
    }

    if (!settings.target_path[0]) std::strcpy(settings.target_path, run_state.start_dir);
    // The output name shrinks to the bare target directory and counts as not accepted until a
    // picture is chosen or a name is entered.
    set_output_name(settings.target_path);
    draw_output_name();
    run_state.output_name_valid = 0;

    // Must come before build_picture_list, which would otherwise choose a file of the same name in
    // the new directory.
    picture_list.selected_name[0] = '\0';
    // Runs after a failed check too; for a missing drive it lists the old path restored above.
    build_picture_list();
    draw_picture_list();
    win_hide_cursor();
}
