// The control screen's calls to the mouse driver (interrupt 33h). Each does
// nothing while no mouse driver answered at start-up (mouse_present false).
#pragma once

#include "platform/machine.h"

#include <cstdint>

void hide_mouse();                                 // function 2
void show_mouse();                                 // function 1
// Presses of `button` (0 left) since the last call, which clears them (function 5).
int16_t mouse_press_count(int16_t button);
void set_mouse_position(int16_t x, int16_t y);     // function 4
void set_mouse_range(int16_t max_x, int16_t max_y);  // functions 7 and 8, from 0

// One call of the driver, whether or not a driver answered at start-up:
// start-up itself uses it for the reset (function 0) that tells.
Regs mouse_driver(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
