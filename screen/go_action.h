// GO: convert the current picture, show it until the user decides, let the
// colours of a VGA picture be turned with the function keys, save it on S,
// and leave the control screen to be built again.
#pragma once

#include "screen/control_layout.h"

// STAY when refused (nothing to convert or no accepted output name, said on
// the output name's field); PANEL_AGAIN after a conversion.
ControlOutcome go_action();
