// The picture list of the control screen's browser: the picture files found
// in the picture path, which one is chosen, and the typed-name field. The
// selection is made through select_picture, which tells the picture reader
// whether a picture is chosen (it opens none while nothing is).
#pragma once

#include <array>
#include <cstdint>

constexpr int DIR_SLOTS = 100;        // list entries
constexpr int FNAME_LENGTH = 14;      // 12 characters of an 8.3 name and the terminator, in 14 bytes

struct DirEntry {
    char fname[FNAME_LENGTH];
};

struct PictureList {
    std::array<DirEntry, DIR_SLOTS> dir_entry;
    int16_t dir_size;                 // entries in use, 0..100
    int16_t dir_top;                  // entry shown on the first list row
    int16_t dir_selected;             // chosen entry, -1 for none
    char selected_name[FNAME_LENGTH]; // name of the chosen entry, empty when none
    char typed_name[FNAME_LENGTH];    // contents of the typed-name field
    int16_t path_valid;               // the last picture path check passed
};

extern PictureList picture_list;

// Empty list, nothing selected, no names, path not yet checked.
void reset_picture_list();

// Entry `index` chosen (-1: none), and the picture reader told.
void select_picture(int16_t index);
