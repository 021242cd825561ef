// PAVO for Linux: boots the emulated PC and runs the program on it.
#include "core/startup.h"
#include "platform/machine.h"

int main(int argc, char** argv)
{
    return machine_run_program(argc, argv, pavo_main);
}
