// The GRAB button of the control screen, at (22, 59): black on light grey,
// white on black while the board shows live video.
#pragma once

constexpr int GRAB_ROW = 22;
constexpr int GRAB_COLUMN = 59;

void draw_grab_button(bool live);
