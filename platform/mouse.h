// The mouse driver, interrupt 33h (absent when MachineConfig::mouse_present
// is false: vector 33h stays zero and function 0 then answers AX = 0).
//
// Functions (AX in):
//   0  reset: AX = FFFFh, BX = 2 buttons; pointer hidden, centred, ranges
//      the whole pointer grid, counts cleared, default text cursor
//   1  show pointer (counter + 1, shown at 0)   2  hide pointer (counter - 1)
//   3  BX buttons (bit 0 left, bit 1 right), CX x, DX y
//   4  set position CX, DX (kept inside the ranges)
//   5  press count of button BX since the last call (BX), position of its
//      last press (CX, DX); AX button state     6  the same for releases
//   7  horizontal range CX..DX                   8  vertical range CX..DX
//  10  text cursor: BX = 0 software cursor, CX screen mask, DX cursor mask
//      (the cell under the pointer shows as (cell AND screen) XOR cursor)
//  11  motion counters: CX, DX mickeys since the last call (signed)
//
// The pointer grid is 640 x 200 in text modes, where the pointer moves in
// whole cells of 8 x 8, and the screen's own size in graphics modes (taken
// at reset). Motion counts 8 mickeys per 8 pixels across and 16 per 8
// pixels down, as the Microsoft driver does. The driver draws its pointer in
// text modes only; in graphics modes the front end shows where it is.
#pragma once

#include "platform/machine.h"

#include <cstdint>

constexpr int MOUSE_LEFT = 0;
constexpr int MOUSE_RIGHT = 1;

// One call of the driver: AX = function, BX, CX, DX in; the registers it
// answers with out. Without a driver the registers come back as they went.
Regs mouse_function(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// What the host's mouse does, in pointer grid coordinates (front ends and
// scripts). A move counts the motion in mickeys; the pointer stays inside
// the driver's ranges.
void mouse_host_move(int x, int y);
void mouse_host_move_by(int dx, int dy);
void mouse_host_button(int button, bool down);

// The driver's state, for tests and the front ends.
struct MouseState {
    bool installed;
    int x, y;                 // pointer position as the driver reports it
    int min_x, max_x, min_y, max_y;
    int grid_width, grid_height;
    int show_counter;         // shown when 0
    bool left, right;
    uint16_t screen_mask, cursor_mask;
};
MouseState mouse_state();
