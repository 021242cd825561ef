// Disk BIOS, int 13h: the floppy drives A: (DL=0) and B: (DL=1) and the
// first hard disk (DL=80h) answer when their drive letter is mapped to a
// host directory that is there. The program only verifies a sector to see
// whether a diskette is in the drive.
//
//   AH=00h reset disk system          -> CF clear, AH=00h
//   AH=04h verify AL sectors          -> CF clear, AH=00h, AL=sectors verified;
//                                        no diskette: CF set, AH=80h (timeout, not ready)
//   other functions                   -> CF set, AH=01h (invalid function)
#include "platform/drives.h"
#include "platform/machine.h"

#include <sys/stat.h>

namespace {

constexpr uint8_t STATUS_OK = 0x00;
constexpr uint8_t STATUS_BAD_COMMAND = 0x01;
constexpr uint8_t STATUS_NOT_READY = 0x80;

int drive_letter_of(uint8_t bios_drive)
{
    if (bios_drive < 2) return bios_drive;        // A:, B:
    if (bios_drive == 0x80) return 2;             // C:
    return -1;
}

bool drive_ready(uint8_t bios_drive)
{
    int drive = drive_letter_of(bios_drive);
    if (drive < 0) return false;
    const std::string& root = drive_host_root(drive);
    struct stat st;
    // A mapped directory that has gone (an unmounted stick) is an empty drive.
    return !root.empty() && stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void disk_service(Regs& r)
{
    switch (r.ah) {
    case 0x00:
        r.carry = !drive_ready(r.dl);
        r.ah = r.carry ? STATUS_NOT_READY : STATUS_OK;
        break;
    case 0x04:
        if (drive_ready(r.dl)) {
            r.carry = false;
            r.ah = STATUS_OK;     // AL keeps the count: every sector verified
        } else {
            r.carry = true;
            r.ah = STATUS_NOT_READY;
            r.al = 0;
        }
        break;
    default:
        r.carry = true;
        r.ah = STATUS_BAD_COMMAND;
        break;
    }
}

void install_disk(const MachineConfig&) { set_interrupt_service(0x13, disk_service); }

PAVO_DEVICE(40, "disk bios", install_disk);

}  // namespace
