// The control screen: the 80 x 25 text panel on which every setting is a
// field or a button, beside the picture list.
#pragma once

// The second line of the title bar, at (2, 15).
constexpr const char* TITLE_LINE_2 = "True-colour pictures for the PC displays, on Linux";

// Paints the whole panel from the settings and the run state on a screen
// just cleared to white on blue: title bar, frames, labels, the scale and
// the action buttons, then every button's face. The picture path, the list,
// the typed name and the output file name are drawn by their owners after it.
void draw_control_screen();

// After a visit elsewhere (a conversion, help): text mode, the panel, the
// picture path, the picture list and the output file name.
void rebuild_control_screen();
