// The option buttons of the control screen: the eleven display modes with
// the Super VGA chip and the palette option, pattern, zoom, diffusion, the
// brightness scale, and the spot meter and crop switches. Each handler
// changes its setting and repaints its button; the repaints are also what
// draw_control_screen calls for the buttons' faces.
//
// Faces: selected or on is black on light grey, unselected or off white on
// black, a button that does not apply to the mode is blanked in white on blue.
#pragma once

#include <cstdint>

// --- handlers (the control screen's dispatcher calls them) ---------------------
// Display mode `mode`, unless the chip or the adapter cannot show it (error
// beep, the current mode stays, or EGA 640 x 350 when the current one is the
// refused one).
void select_mode(int16_t mode);
void next_expanded_vga();
void toggle_pattern();
void next_zoom_mode();
void next_diffusion();
void next_color_option();
// The marker moves relative to where it is: by Left / Right until Ins (or
// "R") when from_keyboard is nonzero, else by the mouse while its left
// button is held. `column` is the clicked cell's column and only starts it.
void adjust_brightness(int16_t column, int16_t from_keyboard);
void toggle_spot_meter();
void toggle_crop();

// The palette option the current mode lacks (a mode just selected, or one a
// parameter file gave): error beep, the option button red for 10 ticks, then
// the mode's next option. Nothing when the mode has the option or offers none.
void refuse_missing_color_option();

// --- faces ------------------------------------------------------------------------
// The mode buttons, the shuffle button, the palette option and the Expanded
// VGA button: every face the display mode decides.
void draw_mode_select();
// The button of display mode `mode` (a DisplayMode value: M1 is CGA_320X200), selected or not.
void draw_mode_button(int16_t mode);
void draw_mode_buttons();
void draw_expanded_vga();
void draw_pattern();
void draw_zoom_mode();
void draw_diffusion();
void draw_color_option();
// The scale "   5-4-3-2-1-0-1-2-3-4-5" at (14, 50) and the marker over bright_column.
void draw_brightness();
// The "SHUFFLE" / "EGA PALETTE" button is offered: EGA 320 x 200 and
// 640 x 200 always draw with the user's assignment of the 16 colours, EGA
// 640 x 350 and VGA 640 x 480 x 16 unless the palette is optimised.
bool shuffle_offered();
// The control screen button at (16, 28): shown where shuffle_offered says
// so; otherwise blank.
void draw_shuffle_button();
// The spot meter and crop faces are draw_spot_meter and draw_crop (board_tool_buttons.h).
