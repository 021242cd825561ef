// The "Alternate Palette Selection" screen: the 16 colour indices of the
// 16-colour modes and the display colour palette_map gives each, shown as
// bars; a click on a bar advances that index's colour. Reached from the
// "SHUFFLE" / "EGA PALETTE" button of the control screen.
#pragma once

#include <cstdint>

// Leaves the control screen for the palette screen; the input loop then
// hands its clicks to palette_screen_click (palette_screen_open is set).
void open_palette_screen();
// A click at (x, y) of the 640 x 200 pointer grid. True when it closed the
// screen ("Return to Control Screen"): the control screen is then built
// again by the input loop.
bool palette_screen_click(int16_t x, int16_t y);
// The palette screen closed; its clicks go back to the control screen.
void close_palette_screen();
// palette_map 0..15 back to the identity, the current bars repainted.
void reset_palette_map();
