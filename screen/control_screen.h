// The control screen: the 80 x 25 text panel on which every setting is a
// field or a button, beside the picture list.
#pragma once

// The second line of the title bar, at (2, 15).
constexpr const char* TITLE_LINE_2 = "True-colour pictures for the PC displays, on Linux";

// Paints the whole panel from the settings and the run state on a screen
// just cleared to white on blue: title bar, frames, labels, then every
// control's face in the order of the control rows. The picture path, the
// list, the typed name and the output file name are drawn by their owners
// after it. `after_mode_buttons`, when given, runs once the mode buttons
// show (start-up refuses there a palette option the mode lacks).
void draw_control_screen(void (*after_mode_buttons)() = nullptr);

// The panel, then the picture path, the picture list and the output file
// name: the control screen whole again after a visit elsewhere.
void draw_control_screen_and_fields();
