// Host files are read through a few blocks of up to 64 KB (pread), and a
// seek moves only the handle's own position. A picture is read a row at a
// time, forward or from its end backward, in more than one pass, with a
// seek before each row: a block is placed for the walk it serves (onward
// from a read going forward, below the last block for one going back, the
// read alone past a wide gap), so the host reads each byte wanted about
// once a pass, however the rows are walked, and no more of the bytes
// between the rows of a large picture drawn small. The DOS side sees its
// own seeks and reads, as before. A handle that writes too reads this way
// between its writes (see dos_files.cpp).
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/types.h>

struct CachedFile {
    // The host file, and its size and modification time at the open: the
    // blocks read for it carry them, and a later handle takes them only
    // while the file still shows the same.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    uint64_t position = 0;    // the handle's DOS file position
};

// Takes the host file `fd` (open for reading) at `position`. Blocks kept
// from an earlier handle of the same host file are used again while its
// size and modification time are what they were. False for anything but a
// regular file (a pipe, a device: read as it comes, not through blocks).
bool read_cache_open(CachedFile& file, int fd, uint64_t position = 0);
// The file is about to be written through its handle: its blocks go.
void read_cache_forget(const CachedFile& file);
// Bytes read (0 at the end), -1 on a host error before any byte.
int read_cache_read(CachedFile& file, int fd, void* buffer, unsigned count);
// `how` is the host's SEEK_SET, SEEK_CUR or SEEK_END. The new position, or
// -1 (position unchanged) where it would fall before the file's start.
long read_cache_seek(CachedFile& file, int fd, long offset, int how);
