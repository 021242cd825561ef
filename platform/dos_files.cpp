// DOS files by handle (int 21h functions 3Ch-42h, 41h, 56h, 5Bh).
//
// A DOS process owns a table of 20 handles; 0..4 are the standard devices
// (input, output, error, auxiliary, printer), so files get 5 and up. A
// write of zero bytes sets the file's end at the current position, as DOS
// does. Growth is charged against the drive's free-space budget: a write
// that does not fit is cut short, and the caller sees fewer bytes written.
#include "platform/dos.h"

#include "platform/drives.h"
#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int HANDLE_COUNT = 20;
constexpr int FIRST_FILE_HANDLE = 5;
constexpr int STDOUT_HANDLE = 1;
constexpr int STDERR_HANDLE = 2;

// A handle opened for reading only reads ahead: a picture is read a row
// pair at a time, and a host read of a few kilobytes costs a system call.
constexpr size_t READ_AHEAD = 64 * 1024;

struct OpenFile {
    int fd = -1;
    int access = DOS_READ;
    int drive = -1;
    // Read ahead, not yet given out: ahead[ahead_at .. ahead_end). The host
    // file's position is the end of it.
    std::vector<uint8_t> ahead;
    size_t ahead_at = 0, ahead_end = 0;
};

// The bytes read ahead and not given out, put back: the host position is the handle's again.
bool drop_read_ahead(OpenFile& f)
{
    const size_t unread = f.ahead_end - f.ahead_at;
    f.ahead_at = f.ahead_end = 0;
    return unread == 0 || ::lseek(f.fd, -off_t(unread), SEEK_CUR) >= 0;
}

std::array<OpenFile, HANDLE_COUNT>& handles()
{
    static std::array<OpenFile, HANDLE_COUNT> h;
    return h;
}

// A write or a create through any handle may change bytes another handle
// has read ahead: they are read again, as DOS's one buffer of a file would
// show the new ones.
void drop_every_read_ahead()
{
    for (OpenFile& f : handles())
        if (f.fd >= 0 && f.ahead_at < f.ahead_end) drop_read_ahead(f);
}

OpenFile* open_file(int handle)
{
    if (handle < FIRST_FILE_HANDLE || handle >= HANDLE_COUNT) return nullptr;
    OpenFile& f = handles()[size_t(handle)];
    return f.fd >= 0 ? &f : nullptr;
}

int new_handle(int fd, int access, int drive)
{
    for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; ++h) {
        OpenFile& f = handles()[size_t(h)];
        if (f.fd < 0) {
            f = OpenFile{fd, access, drive, {}, 0, 0};
            return h;
        }
    }
    ::close(fd);   // DOS: too many open files
    return -1;
}

// A name the program creates must be one DOS could hold: no wildcards, no
// separators or reserved punctuation, no leading dot.
bool creatable_name(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr(" \"*+,/:;<=>?[\\]|", c)) return false;
    }
    return true;
}

uint64_t host_file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

void give_back(int drive, uint64_t bytes)
{
    int64_t room = dos_disk_free(drive);
    if (room != DISK_FREE_UNLIMITED) dos_set_disk_free(drive, room + int64_t(bytes));
}

int create_file(const char* path, bool only_new)
{
    ResolvedPath r;
    if (!resolve_dos_path(path, true, r)) return -1;
    if (r.directory) return -1;
    if (r.exists) {
        if (only_new) return -1;
    } else {
        size_t slash = r.host_path.rfind('/');
        if (!creatable_name(r.host_path.substr(slash + 1))) return -1;
    }
    drop_every_read_ahead();
    uint64_t old_size = r.exists ? host_file_size(r.host_path) : 0;
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (only_new ? O_EXCL : 0);
    int fd = ::open(r.host_path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    give_back(r.drive, old_size);
    return new_handle(fd, DOS_READ_WRITE, r.drive);
}

void close_all_files()
{
    for (OpenFile& f : handles()) {
        if (f.fd >= 0) ::close(f.fd);
        f = OpenFile{};
    }
}

void install_files(const MachineConfig&) { close_all_files(); }

PAVO_DEVICE(40, "dos files", install_files);

}  // namespace

int dos_open(const char* path, int access)
{
    if (access != DOS_READ && access != DOS_WRITE && access != DOS_READ_WRITE) return -1;
    ResolvedPath r;
    if (!resolve_dos_path(path, false, r) || !r.exists || r.directory) return -1;
    int flags = (access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    int fd = ::open(r.host_path.c_str(), flags);
    if (fd < 0) return -1;
    return new_handle(fd, access, r.drive);
}

std::string dos_installed_host_path(const char* name)
{
    if (!name || !*name || std::strpbrk(name, ":\\/") || std::strcmp(name, "..") == 0) return "";
    std::vector<std::filesystem::path> places;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.push_back(program.parent_path());
        places.push_back(program.parent_path().parent_path() / "share" / "pavo");
    }
#ifdef PAVO_DATA_DIR
    places.emplace_back(PAVO_DATA_DIR);
#endif
    for (const std::filesystem::path& place : places)
        if (std::filesystem::is_regular_file(place / name, error)) return (place / name).string();
    return "";
}

int dos_open_installed(const char* name)
{
    const std::string path = dos_installed_host_path(name);
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : new_handle(fd, DOS_READ, -1);
}

int dos_create(const char* path) { return create_file(path, false); }

int dos_create_new(const char* path) { return create_file(path, true); }

int dos_read(int handle, void* buffer, unsigned count)
{
    OpenFile* f = open_file(handle);
    if (!f || f->access == DOS_WRITE) return -1;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const bool read_ahead = f->access == DOS_READ;
    while (done < count) {
        if (f->ahead_at < f->ahead_end) {
            const size_t n = std::min(size_t(count) - done, f->ahead_end - f->ahead_at);
            std::memcpy(out + done, f->ahead.data() + f->ahead_at, n);
            f->ahead_at += n;
            done += n;
            continue;
        }
        if (!read_ahead || count - done >= READ_AHEAD) {
            ssize_t n = ::read(f->fd, out + done, count - done);
            if (n < 0) return done ? int(done) : -1;
            if (n == 0) break;
            done += size_t(n);
            continue;
        }
        f->ahead.resize(READ_AHEAD);
        ssize_t n = ::read(f->fd, f->ahead.data(), READ_AHEAD);
        if (n < 0) return done ? int(done) : -1;
        if (n == 0) break;
        f->ahead_at = 0;
        f->ahead_end = size_t(n);
    }
    return int(done);
}

int dos_write(int handle, const void* buffer, unsigned count)
{
    if (handle == STDOUT_HANDLE || handle == STDERR_HANDLE) {
        dos_write_stdout(static_cast<const char*>(buffer), count);
        return int(count);
    }
    OpenFile* f = open_file(handle);
    if (!f || f->access == DOS_READ) return -1;
    drop_every_read_ahead();
    off_t position = ::lseek(f->fd, 0, SEEK_CUR);
    struct stat st;
    if (position < 0 || fstat(f->fd, &st) != 0) return -1;
    uint64_t size = uint64_t(st.st_size);

    int64_t room = dos_disk_free(f->drive);
    if (count == 0) {
        uint64_t growth = uint64_t(position) > size ? uint64_t(position) - size : 0;
        if (room != DISK_FREE_UNLIMITED && growth > uint64_t(room)) return 0;
        if (::ftruncate(f->fd, position) != 0) return -1;
        if (room != DISK_FREE_UNLIMITED) dos_set_disk_free(f->drive, room - int64_t(growth) + int64_t(size - std::min(size, uint64_t(position))));
        return 0;
    }

    // Only the bytes beyond the present end take room on the disk (a seek
    // past the end followed by a write fills the gap, which takes room too).
    uint64_t end = uint64_t(position) + count;
    unsigned allowed = count;
    if (room != DISK_FREE_UNLIMITED && end > size) {
        uint64_t growth = end - size;
        if (growth > uint64_t(room)) {
            uint64_t cut = growth - uint64_t(room);
            allowed = cut >= count ? 0 : unsigned(count - cut);
        }
    }
    size_t done = 0;
    auto* in = static_cast<const uint8_t*>(buffer);
    while (done < allowed) {
        ssize_t n = ::write(f->fd, in + done, allowed - done);
        if (n <= 0) break;   // the host disk is full
        done += size_t(n);
    }
    uint64_t new_end = uint64_t(position) + done;
    if (room != DISK_FREE_UNLIMITED && new_end > size) dos_set_disk_free(f->drive, room - int64_t(new_end - size));
    return int(done);
}

long dos_seek(int handle, long offset, int whence)
{
    OpenFile* f = open_file(handle);
    if (!f) return -1;
    int how = whence == DOS_SEEK_SET ? SEEK_SET : whence == DOS_SEEK_CUR ? SEEK_CUR : whence == DOS_SEEK_END ? SEEK_END : -1;
    if (how < 0 || !drop_read_ahead(*f)) return -1;
    off_t at = ::lseek(f->fd, off_t(offset), how);
    return at < 0 ? -1 : long(at);
}

int dos_close(int handle)
{
    OpenFile* f = open_file(handle);
    if (!f) return -1;
    ::close(f->fd);
    *f = OpenFile{};
    return 0;
}

int dos_delete(const char* path)
{
    ResolvedPath r;
    if (!resolve_dos_path(path, false, r) || !r.exists || r.directory) return -1;
    uint64_t size = host_file_size(r.host_path);
    if (::unlink(r.host_path.c_str()) != 0) return -1;
    give_back(r.drive, size);
    return 0;
}

int dos_rename(const char* from, const char* to)
{
    ResolvedPath source, target;
    if (!resolve_dos_path(from, false, source) || !source.exists) return -1;
    if (!resolve_dos_path(to, true, target) || target.exists) return -1;
    if (source.drive != target.drive) return -1;   // DOS renames within one drive only
    size_t slash = target.host_path.rfind('/');
    if (!creatable_name(target.host_path.substr(slash + 1))) return -1;
    return ::rename(source.host_path.c_str(), target.host_path.c_str()) == 0 ? 0 : -1;
}
