// The picture browser on the left half of the control screen: the
// "Picture Path" field, the list of the picture files found there with its
// scroll cells, and the field for typing a name the list does not show.
// Choosing a picture loads it and proposes an output file name.
#pragma once

#include "screen/picture_list.h"
#include "screen/picture_list_view.h"

#include <cstdint>

// The picture path field at (5, 1): 29 blanks, then picture_path, black on light grey.
void draw_picture_path();

// Checks the picture path (after editing it when `interactive`, the field
// was clicked), resets the output name to target_path and lists the path's
// pictures from scratch. The field's handler puts the pointer back on the
// field afterwards (POINTER_BACK).
void edit_picture_path(bool interactive);

// The list from scratch: "*.PIX", "*.TGA", "*.WIN", "*.BPX", "*.VST", then
// the photos "*.PNG", "*.JPG", "*.JPE", "*.WEB", "*.HEI" in the picture
// path, in that order and the directory's order, at most 100.
void build_picture_list();
// The list again after the DOS shell: entries whose files still exist keep
// their order, new "*.PIX", "*.TGA" and "*.WIN" files follow, the selection
// stays on selected_name.
void refresh_picture_list();

// The scroll cells; with a mouse each repeats while the left button stays down.
void scroll_list_up();
void scroll_list_down();

// A click on list row `row` (8..16): selects and loads that entry, proposes
// the output file name.
void select_listed_picture(int16_t row);
// The typed-name field at (19, 6): a name without drive or directory, found
// in the picture path, is selected (added to the list when missing) and loaded.
void enter_typed_name();

// A picture that could not be loaded (`result` from the loader): the
// "Unable to read file" window, unless the user quit the preview question
// (-3); then the selection is dropped and the list redrawn.
void report_unreadable(int16_t result);
