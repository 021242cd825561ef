// GRAB: live video on the board until a left click or Ins, then the frame on
// the board at that moment is captured and becomes the picture.
#pragma once

#include "screen/control_layout.h"

ControlOutcome grab();
