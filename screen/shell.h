// SHELL: the user's command interpreter on the terminal, then the control
// screen again in the start directory with the picture list read anew.
#pragma once

void shell_to_dos();
