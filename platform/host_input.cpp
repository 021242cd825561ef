/*
 * Takes a file named by an environment variable from path to bytes in memory, checking its kind
 * and size before any of it is read. open_host_input hands the caller a descriptor, which must
 * then go to either read_host_input, which closes it on success and on failure, or
 * close_host_input. The limit is applied at both steps, because the file can still grow after it
 * is opened.
 */
#include "platform/host_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string limit_text(size_t limit) { return std::to_string(limit >> 20) + " MiB"; }

// How an error about the file starts: "PAVO_SCRIPT run.txt: ".
std::string input_label(const char* variable, const std::string& path)
{
    return std::string(variable) + " " + path + ": ";
}

}  // namespace

int open_host_input(const char* variable, const std::string& path, size_t limit, std::string& error)
{
    const std::string what = input_label(variable, path);
    // Non-blocking, so that opening a FIFO with no writer does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = what + "cannot read the file (" + std::strerror(errno) + ")";
        return -1;
    }
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = what + "not a regular file";
        ::close(fd);
        return -1;
    }
    if (uint64_t(st.st_size) > limit) {
        error = what + "larger than " + limit_text(limit) + " (" + std::to_string(st.st_size) + " bytes)";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_host_input(int fd, const char* variable, const std::string& path, size_t limit, std::vector<char>& bytes,
                     std::string& error)
{
    bytes.clear();
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = input_label(variable, path) + "cannot read the file (" + std::strerror(errno) + ")";
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before the append, so `bytes` never exceeds `limit`; a file of exactly `limit`
        // bytes passes.
        if (bytes.size() + size_t(n) > limit) {
            error = input_label(variable, path) + "larger than " + limit_text(limit);
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return ok;
}

void close_host_input(int fd)
{
    if (fd >= 0) ::close(fd);
}
