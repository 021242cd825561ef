#include "machine_fixture.h"

#include "core/settings.h"

void fresh_machine(const MachineConfig& config)
{
    machine_boot(config);
    reset_settings();
}
