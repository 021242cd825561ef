// Files the environment names (PAVO_SCRIPT, PAVO_VIDEO): only regular files
// of a bounded size are read. A device such as /dev/zero would grow memory
// without end, a FIFO would hang the run, a directory is no file at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t SCRIPT_FILE_LIMIT = size_t(1) << 20;    // PAVO_SCRIPT: 1 MiB
constexpr size_t VIDEO_FILE_LIMIT = size_t(64) << 20;    // PAVO_VIDEO: 64 MiB

// Opens `path` for reading when it is a regular file of at most `limit`
// bytes: the descriptor, or -1 with `error` saying why ("VARIABLE PATH: ...").
int open_host_input(const char* variable, const std::string& path, size_t limit, std::string& error);
// Reads the whole file of a descriptor open_host_input gave, and closes it.
// False with `error` when it cannot be read or has grown past `limit`.
bool read_host_input(int fd, const char* variable, const std::string& path, size_t limit, std::vector<char>& bytes,
                     std::string& error);
// Closes a descriptor open_host_input gave that will not be read.
void close_host_input(int fd);
