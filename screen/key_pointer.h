// The pointer of the control screen: its position on the 640 x 200 pointer
// grid (8 x 8 pixels to a text cell), and, when there is no mouse, the
// keyboard pointer drawn in the text cell under it with the cell it covers
// kept aside.
#pragma once

#include <cstdint>

constexpr uint8_t KEY_POINTER_CHARACTER = 24;   // an up arrow
constexpr int16_t POINTER_MAX_X = 632;
constexpr int16_t POINTER_MAX_Y = 192;

// Pixels of the pointer grid; (24, 24) at the start.
struct PointerPlace {
    int16_t x, y;
};

// Where the pointer is, as the input loop last learned or set it.
PointerPlace pointer_place();
// Takes (x, y) as the pointer's place; draws nothing, moves no mouse.
void set_pointer_place(int16_t x, int16_t y);

void reset_pointer();
// Keeps the cell under (x, y) and draws the keyboard pointer there; an arrow
// still showing where it was drawn last is taken up first.
void draw_key_pointer(int16_t x, int16_t y);
// Puts the kept cell back (unless painted over since), then draws at (x, y).
void move_key_pointer(int16_t x, int16_t y);
// Puts the pointer (the mouse, or the keyboard pointer without one) at
// (x, y), the first cell of a control, as a handler that left the screen
// does when it is back: the mouse is placed there, the keyboard pointer
// drawn there.
void place_pointer(int16_t x, int16_t y);
