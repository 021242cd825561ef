// Faces of the two buttons of the board tools: the spot meter at (20, 64)
// and the crop at (22, 50). On: black on light grey; off: white on black.
#pragma once

void draw_spot_meter();
void draw_crop();
