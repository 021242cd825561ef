// The program's calls to the mouse driver (interrupt 33h, through the
// platform's mouse_function). Each does nothing while no mouse driver
// answered at start-up (mouse_present false).
#pragma once

#include "platform/machine.h"
#include "platform/mouse.h"

#include <cstdint>

void hide_mouse();                                 // function 2
void show_mouse();                                 // function 1
// Presses of `button` (0 left) since the last call, which clears them (function 5).
int16_t mouse_press_count(int16_t button);
void set_mouse_position(int16_t x, int16_t y);     // function 4
void set_mouse_range(int16_t max_x, int16_t max_y);  // functions 7 and 8, from 0
// The driver's reset (function 0): it adopts the screen mode of the moment
// and hides the pointer. Start-up calls mouse_function(0) itself, to learn
// whether a driver answers.
void reset_mouse();
