// Choosing the crop and the spot meter rectangles on the digitizer board's
// frame: a cross-hair for the first corner, a rubber band for the second,
// both drawn by inverting the frame's pixels so that drawing them again
// takes them off. Keys move the point in steps of 5 frame pixels, the mouse
// by its motion counters; Ins (or "R") or a left press takes a corner.
// Nothing happens unless the picture is in the board or previewed on it.
#pragma once

void select_crop_rectangle();    // into zoom_rect; crop_on set afterwards
void select_spot_rectangle();    // into meter_rect
