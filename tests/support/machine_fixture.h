// Every test starts from a freshly booted machine and the program's records
// at their start-up state.
#pragma once

#include "platform/dos_exit.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

// Boots the machine with `config` (virtual clock, headless) and resets the
// program's records.
void fresh_machine(const MachineConfig& config = MachineConfig{});

struct MachineTest : ::testing::Test {
    void SetUp() override { fresh_machine(); }
};

// The status `step` ends the run with (the DosExit it throws), or -1 when
// it returns and the run goes on.
template <typename Step>
int exit_status_of(Step step)
{
    try {
        step();
    } catch (const DosExit& e) {
        return e.status;
    }
    return -1;
}
