/*
 * Collects reset functions in a list built on first use, so registrations during static
 * initialisation find it constructed.
 */
#include "core/state_reset.h"

#include "core/settings.h"

#include <vector>

static std::vector<StateReset>& resets()
{
    static std::vector<StateReset> r;
    return r;
}

StateResetRegistration::StateResetRegistration(StateReset reset) { resets().push_back(reset); }

void reset_program_state()
{
    reset_settings();
    for (StateReset r : resets()) r();
}
