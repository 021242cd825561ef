// A unit below the screens that includes one of them: the floor check must refuse it.
#include "input/loader.h"
#include "screen/buttons.h"
