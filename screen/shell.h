// SHELL: the user's command interpreter on the terminal, then the control
// screen again in the start directory with the picture list read anew.
#pragma once

#include "screen/control_layout.h"

ControlOutcome shell_to_dos();
// The button's face at (24, 50).
void draw_shell_button();
