#include "core/startup.h"

#include "platform/dos.h"

int pavo_main(int, char**)
{
    dos_printf(" PAVO Ver 1.83\n");
    dos_exit(0);
}
