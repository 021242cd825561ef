/*
 * Boots first, so the records are reset on the booted machine.
 */
#include "machine_fixture.h"

#include "core/state_reset.h"

void fresh_machine(const MachineConfig& config)
{
    machine_boot(config);
    reset_program_state();
}
