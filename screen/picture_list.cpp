/*
 * Holds the browser's one shared list and empties it during static initialisation.
 */
#include "screen/picture_list.h"

#include "core/state_reset.h"

#include <cstring>

PictureList picture_list;

void reset_picture_list()
{
    std::memset(&picture_list, 0, sizeof picture_list);
    // Index 0 is the first entry, so "none" needs -1.
    picture_list.dir_selected = -1;
}

static const bool picture_list_initialised = (reset_picture_list(), true);
PAVO_STATE_RESET(reset_picture_list);
