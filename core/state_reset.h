// Every process-wide record of the program has a reset to its start-up
// state. A unit registers its reset with PAVO_STATE_RESET(function);
// reset_program_state() runs them all (tests start from it).
#pragma once

using StateReset = void (*)();
struct StateResetRegistration {
    explicit StateResetRegistration(StateReset reset);
};
#define PAVO_STATE_RESET_CAT2(a, b) a##b
#define PAVO_STATE_RESET_CAT(a, b) PAVO_STATE_RESET_CAT2(a, b)
#define PAVO_STATE_RESET(function) \
    static StateResetRegistration PAVO_STATE_RESET_CAT(pavo_state_reset_, __LINE__)(function)

void reset_program_state();
