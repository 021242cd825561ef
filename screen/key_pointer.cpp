#include "screen/key_pointer.h"

#include "core/mouse_calls.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"

namespace {

struct PointerState {
    int16_t x, y;             // pixels of the pointer grid
    int16_t drawn;            // the keyboard pointer is on the screen
    int16_t row, column;      // its cell
    TextCell saved;           // what was in that cell
};

PointerState pointer;

}  // namespace

PointerPlace pointer_place() { return {pointer.x, pointer.y}; }

void set_pointer_place(int16_t x, int16_t y)
{
    pointer.x = x;
    pointer.y = y;
}

void reset_pointer()
{
    pointer = PointerState{};
    pointer.x = 24;
    pointer.y = 24;
}

static const bool pointer_initialised = (reset_pointer(), true);
PAVO_STATE_RESET(reset_pointer);

namespace {

constexpr uint8_t KEY_POINTER_ATTRIBUTE = LIGHTGREY << 4 | BLACK;

void put_back_saved_cell()
{
    uint8_t attribute = pointer.saved.attribute;
    win_repeat(pointer.row, pointer.column, char(pointer.saved.character), 1, attribute & 0x0F, attribute >> 4);
    pointer.drawn = 0;
}

}  // namespace

void draw_key_pointer(int16_t x, int16_t y)
{
    // An arrow of ours that nothing has painted over since is taken up
    // first: a second draw never leaves two arrows, nor keeps the arrow
    // itself as the cell to put back; an arrow painted over is gone already.
    if (pointer.drawn) {
        TextCell shown = win_read_cell(pointer.row, pointer.column);
        if (shown.character == KEY_POINTER_CHARACTER && shown.attribute == KEY_POINTER_ATTRIBUTE) put_back_saved_cell();
    }
    pointer.row = int16_t(y / CELL_PIXELS);
    pointer.column = int16_t(x / CELL_PIXELS);
    pointer.saved = win_read_cell(pointer.row, pointer.column);
    win_repeat(pointer.row, pointer.column, char(KEY_POINTER_CHARACTER), 1, BLACK, LIGHTGREY);
    pointer.drawn = TRUE_FLAG;
}

void move_key_pointer(int16_t x, int16_t y)
{
    // The cell left gets back what it held, unless something was painted
    // over the arrow since: that stays.
    draw_key_pointer(x, y);
}

void place_pointer(int16_t x, int16_t y)
{
    pointer.x = x;
    pointer.y = y;
    if (run_state.mouse_present) set_mouse_position(x, y);
    else draw_key_pointer(x, y);
}
