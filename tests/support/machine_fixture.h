// Every test starts from a freshly booted machine and the program's records
// at their start-up state.
#pragma once

#include "platform/machine.h"

#include <gtest/gtest.h>

// Boots the machine with `config` (virtual clock, headless) and resets the
// program's records.
void fresh_machine(const MachineConfig& config = MachineConfig{});

struct MachineTest : ::testing::Test {
    void SetUp() override { fresh_machine(); }
};
