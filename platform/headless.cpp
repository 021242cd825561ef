// The "none" front end: nothing is shown and no person gives input. Text the
// program prints reaches the process's standard output (the DOS standard
// output does that when the display is "none"); a script, if any, is the
// only input, and tones are recorded by the speaker without being played.
#include "platform/frontend.h"

namespace {

void service(int) {}
bool has_input() { return false; }

const FrontEnd HEADLESS{"none", nullptr, nullptr, service, has_input, nullptr};

PAVO_FRONTEND(HEADLESS);

}  // namespace
