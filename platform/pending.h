// Work in progress only: a function whose unit is still being written ends
// the run with a clear message instead of pretending to work. No release
// keeps a call to it.
#pragma once

#include "platform/dos_exit.h"

#include <string>

[[noreturn]] inline void pending(const char* what)
{
    throw MachineFault(std::string(what) + " is not built yet", 70);
}
