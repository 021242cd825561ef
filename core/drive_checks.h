// The two checks a typed directory or file name goes through before it is
// used, shared by the switches (O and P) and the control screen's fields:
// whether a floppy drive named at its start answers, and whether a
// directory can take files (the probe file opens there or can be made).
#pragma once

// The probe file appended to a directory to see whether it can be used.
inline constexpr const char* PROBE_FILE_NAME = "pavotest.xxx";

// True when `name` starts with "A:" or "B:" and that floppy drive does not
// answer a read-verify of its first sector (BIOS disk service).
bool floppy_missing(const char* name);
// True when the probe file in `dir` (a prefix: "C:\OUT\") opens, or can be
// created and is removed again.
bool dir_is_writable(const char* dir);
// True when the file `name` can be made: created anew, and removed at once.
bool can_create_file(const char* name);
