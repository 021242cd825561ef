/*
 * Draws one fixed label whose colours alone show the live state.
 */
#include "screen/grab_button.h"

#include "platform/winlib.h"

void draw_grab_button(bool live)
{
    if (live) win_print(GRAB_ROW, GRAB_COLUMN, "  GRAB  ", WHITE, BLACK);
    else win_print(GRAB_ROW, GRAB_COLUMN, "  GRAB  ", BLACK, LIGHTGREY);
}
