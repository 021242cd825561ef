// The control screen's input loop: the keyboard and the mouse, merged into
// clicks at a position of the 640 x 200 pointer grid that one dispatcher
// hands to the control under it.
#pragma once

#include <cstdint>

// Never returns; the program ends through the EXIT button.
[[noreturn]] void control_loop();
// A click at pixel (x, y); from_keyboard is -1 for the Ins key, 0 for the mouse.
void dispatch_click(int16_t x, int16_t y, int16_t from_keyboard);
