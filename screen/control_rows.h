// The controls of the control screen as one table: for each, where it lies,
// when it answers a click besides lying under it, what it does, and its
// face. The dispatcher (control_loop) finds the row of a click and carries
// out the outcome its handler returns; the panel (control_screen) draws the
// faces in the table's order.
#pragma once

#include "screen/control_layout.h"

#include <cstdint>
#include <span>

struct Click {
    int16_t x, y, row, column, from_keyboard;
    int16_t mode;   // on a mode button: the display_mode it selects
};

struct ControlRow {
    const CellRect* rect;
    bool (*applies)();
    ControlOutcome (*handler)(const Click&);
    // Draws the control from the settings; a mode button's gets its mode.
    // None for the fields (path, list, typed name, output name), which their
    // owners draw after the panel.
    void (*face)(int16_t mode);
    int16_t mode;   // the display mode a mode button selects, -1 for the others
};

// Every control, in the order the panel draws the faces. The rectangles do
// not overlap, so the order decides no click.
std::span<const ControlRow> control_rows();

// The row of the control under the click that applies now, if any.
const ControlRow* control_row_for(const Click& c);
