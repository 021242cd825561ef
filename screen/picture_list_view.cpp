/*
 * Repaints the whole list area from the shared picture_list without changing it, so the list must
 * be up to date before the call.
 */
#include "screen/picture_list_view.h"

#include "platform/winlib.h"
#include "screen/picture_list.h"

#include <cstring>

void draw_picture_list()
{
    for (int r = 0; r < LIST_ROWS; ++r) {
        int row = LIST_FIRST_ROW + r;
        // Blanked before the range check, so rows past the list's end lose their old names: with
        // dir_top 95 and 100 entries, the last four rows stay blank.
        win_repeat(row, LIST_COLUMN, ' ', LIST_WIDTH, WHITE, BLACK);
        int index = picture_list.dir_top + r;
        if (index < 0 || index >= picture_list.dir_size || index >= DIR_SLOTS) continue;
        // The slot holds at most 12 characters; never trust it to be terminated.
        char name[FNAME_LENGTH];
        std::memcpy(name, picture_list.dir_entry[size_t(index)].fname, FNAME_LENGTH);
        name[FNAME_LENGTH - 1] = '\0';
        if (index == picture_list.dir_selected) win_print(row, LIST_COLUMN, name, BLACK, LIGHTGREY);
        else win_print(row, LIST_COLUMN, name, WHITE, BLACK);
    }
}
