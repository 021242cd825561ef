// The GRAB button of the control screen, at (22, 59): black on light grey,
// white on black while the board shows live video.
#pragma once

#include "screen/control_layout.h"

constexpr int GRAB_ROW = control_layout.grab.row0;
constexpr int GRAB_COLUMN = control_layout.grab.column0;

void draw_grab_button(bool live);
