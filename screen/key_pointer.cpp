#include "screen/key_pointer.h"

#include "core/settings.h"
#include "core/state_reset.h"

PointerState pointer;

void reset_pointer()
{
    pointer = PointerState{};
    pointer.x = 24;
    pointer.y = 24;
}

static const bool pointer_initialised = (reset_pointer(), true);
PAVO_STATE_RESET(reset_pointer);

void draw_key_pointer(int16_t x, int16_t y)
{
    pointer.row = int16_t(y / 8);
    pointer.column = int16_t(x / 8);
    pointer.saved = win_read_cell(pointer.row, pointer.column);
    win_repeat(pointer.row, pointer.column, char(KEY_POINTER_CHARACTER), 1, BLACK, LIGHTGREY);
    pointer.drawn = TRUE_FLAG;
}

void move_key_pointer(int16_t x, int16_t y)
{
    if (pointer.drawn) {
        uint8_t attribute = pointer.saved.attribute;
        win_repeat(pointer.row, pointer.column, char(pointer.saved.character), 1, attribute & 0x0F, attribute >> 4);
    }
    draw_key_pointer(x, y);
}
