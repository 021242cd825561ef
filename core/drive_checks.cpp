/*
 * Tests drives and directories by trying them: a BIOS verify for floppies, an open or a trial
 * creation for files.
 */
#include "core/drive_checks.h"

#include "platform/bios.h"
#include "platform/dos.h"

#include <string>

bool floppy_missing(const char* name)
{
    // Clearing bit 5 folds lower case to upper: 'b' (0x62) becomes 'B' (0x42), which is passed on
    // as drive 1.
    const char letter = char(name[0] & ~0x20);
    if ((letter != 'A' && letter != 'B') || name[1] != ':') return false;
    return !bios_disk_verify(uint8_t(letter - 'A'));
}

bool dir_is_writable(const char* dir)
{
    const std::string probe = std::string(dir) + PROBE_FILE_NAME;
    const int handle = dos_open(probe.c_str(), DOS_READ);
    if (handle >= 0) {
        dos_close(handle);
        return true;
    }
    return can_create_file(probe.c_str());
}

bool can_create_file(const char* name)
{
    const int handle = dos_create_new(name);
    if (handle < 0) return false;
    dos_close(handle);
    dos_delete(name);
    return true;
}
