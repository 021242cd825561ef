/*
 * Holds the browser's single list and passes selection changes on to the picture reader.
 */
#include "screen/picture_list.h"

#include "core/state_reset.h"
#include "input/picture_reader.h"

#include <cstring>

PictureList picture_list;

void reset_picture_list()
{
    std::memset(&picture_list, 0, sizeof picture_list);
    select_picture(-1);
}

void select_picture(int16_t index)
{
    picture_list.dir_selected = index;
    set_picture_chosen(index != -1);
}

// Runs the reset during static initialisation; zeroed memory alone would mean entry 0 is chosen.
static const bool picture_list_initialised = (reset_picture_list(), true);
PAVO_STATE_RESET(reset_picture_list);
