// HELP: the help file "PAVO.HLP" shown one screen long (23 lines of 80
// characters), then back to the control screen on a key or a mouse press.
#pragma once

#include "screen/control_layout.h"

ControlOutcome show_help();
