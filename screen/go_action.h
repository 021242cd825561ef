// GO: convert the current picture, show it until the user decides, let the
// colours of a VGA picture be turned with the function keys, save it on S,
// and build the control screen again.
#pragma once

#include <cstdint>

// -1 when refused (nothing to convert or no accepted output name); otherwise
// the driver's answer of its last mouse call.
int16_t go_action();
