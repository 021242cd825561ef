// Faces of the two buttons of the board tools: the spot meter at (20, 64)
// and the crop at (22, 50). On: black on light grey; off: white on black.
#pragma once

#include <cstdint>

void draw_spot_meter();
void draw_crop();

// A new picture in the board: the views start again from it, the outlines
// are forgotten, and the crop and spot meter go off with their buttons.
void restart_board_tools();

// Loads a picture (load_picture) and, once it is in place, starts the board
// tools again on it and shows the pointer, forgetting clicks made while it
// loaded. load_picture's status.
int16_t load_picture_on_screen(const char* name);
