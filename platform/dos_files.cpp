// DOS files by handle (int 21h functions 3Ch-42h, 41h, 56h, 5Bh).
//
// A DOS process owns a table of 20 handles; 0..4 are the standard devices
// (input, output, error, auxiliary, printer), so files get 5 and up. A
// write of zero bytes sets the file's end at the current position, as DOS
// does. Growth is charged against the drive's free-space budget: a write
// that does not fit is cut short, and the caller sees fewer bytes written.
//
// Files reach the user whole. A file the program creates (or opens to
// change) is written to a hidden temporary beside it, ".pavo-NAME-XXXXXX",
// and renamed over its name at the close, once every write has gone in
// and the bytes are on the disk. A write that fell short, a discard, or a
// signal removes the temporary, and whatever had that name stays as it was.
// A created file replaces only a host file of its own name (case aside):
// never one whose alias merely matches, never the file being converted.
#include "platform/dos.h"

#include "platform/cleanup.h"
#include "platform/dos_read_cache.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/photo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int HANDLE_COUNT = 20;
constexpr int FIRST_FILE_HANDLE = 5;
constexpr int STDOUT_HANDLE = 1;
constexpr int STDERR_HANDLE = 2;

struct OpenFile {
    int fd = -1;
    int access = DOS_READ;
    int drive = -1;
    // A regular file is read through the block cache, which then keeps the
    // handle's position: always when opened for reading only, between
    // writes when opened to be written too.
    CachedFile cached;
    bool read_cached = false;
    // A file being written whole: the temporary the handle writes, the name
    // it becomes at the close, and its slot in the cleanup registry.
    std::string temporary, final_name;
    int cleanup_slot = -1;
    bool short_write = false;     // the file is incomplete: the close discards it
    bool work_file = false;       // the run's private work file: no name at all
    bool no_replace = false;      // created only when absent: the close replaces nothing
    bool unnamed = false;         // the file has no name yet (O_TMPFILE): linked in at the close
    std::string shown_name;       // the DOS name, for messages
    // A photo opened for reading: the handle reads the TARGA made of it,
    // whose pixels are decoded when first read or sought past its header.
    PhotoTargaPointer photo;
    bool photo_complete = false;
};

// The photo's pixels decoded into its TARGA: the file then holds more than
// its blocks were read from. Done once: later calls keep the blocks read since.
void finish_photo(OpenFile& f)
{
    if (f.photo_complete) return;
    photo_targa_complete(*f.photo);
    f.photo_complete = true;
    if (f.read_cached) read_cache_forget(f.cached);
}

// The photo's pixels, decoded before anything past its TARGA header is read.
void complete_photo(OpenFile& f, long position)
{
    if (f.photo && position > long(PHOTO_TARGA_HEADER_BYTES)) finish_photo(f);
}

// Where the program stands in the handle's file.
long logical_position(const OpenFile& f)
{
    if (f.read_cached) return long(f.cached.position);
    const off_t at = ::lseek(f.fd, 0, SEEK_CUR);
    return at < 0 ? -1 : long(at);
}

std::array<OpenFile, HANDLE_COUNT>& handles()
{
    static std::array<OpenFile, HANDLE_COUNT> h;
    return h;
}

// A handle that writes too reads through the block cache from its first
// read or seek after a write, starting where the host file's position is.
bool reads_cached(OpenFile& f)
{
    if (!f.read_cached && f.access == DOS_READ_WRITE) {
        const off_t at = ::lseek(f.fd, 0, SEEK_CUR);
        f.read_cached = at >= 0 && read_cache_open(f.cached, f.fd, uint64_t(at));
    }
    return f.read_cached;
}

// Before a write: the file's blocks go, and the host file's position is
// the handle's again. False when the host cannot seek there.
bool end_cached_reads(OpenFile& f)
{
    if (!f.read_cached) return true;
    f.read_cached = false;
    read_cache_forget(f.cached);
    return ::lseek(f.fd, off_t(f.cached.position), SEEK_SET) >= 0;
}

OpenFile* open_file(int handle)
{
    if (handle < FIRST_FILE_HANDLE || handle >= HANDLE_COUNT) return nullptr;
    OpenFile& f = handles()[size_t(handle)];
    return f.fd >= 0 ? &f : nullptr;
}

int free_handle()
{
    for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; ++h)
        if (handles()[size_t(h)].fd < 0) return h;
    return -1;   // DOS: too many open files
}

// Handle `h`, free, from now on for the host file `fd`.
OpenFile& take_handle(int h, int fd, int access, int drive)
{
    OpenFile& f = handles()[size_t(h)];
    f = OpenFile{};
    f.fd = fd;
    f.access = access;
    f.drive = drive;
    return f;
}

int new_handle(int fd, int access, int drive)
{
    const int h = free_handle();
    if (h < 0) {
        ::close(fd);
        return -1;
    }
    OpenFile& f = take_handle(h, fd, access, drive);
    f.read_cached = access == DOS_READ && read_cache_open(f.cached, fd);
    return h;
}

std::string host_base_name(const std::string& host_path) { return host_path.substr(host_path.rfind('/') + 1); }

std::string host_directory(const std::string& host_path) { return host_path.substr(0, host_path.rfind('/')); }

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

// Bytes the handle's file holds now.
uint64_t handle_size(const OpenFile& f)
{
    struct stat st;
    return fstat(f.fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The temporary goes; the name keeps what it had.
void discard(OpenFile& f)
{
    if (f.work_file || !f.final_name.empty()) give_back(f.drive, handle_size(f));
    ::close(f.fd);
    if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
    cleanup_forget_path(f.cleanup_slot);
    f = OpenFile{};
}

// Permissions of a new file as the host would give them: 0666 less the umask.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The hidden temporary's name beside `host_path`, ".pavo-NAME-XXXXXX". A
// name near the host's limit leaves no room for the temporary's own parts:
// the temporary then goes without it (the rename still says if the name
// itself is too long).
std::string hidden_name(const std::string& host_path)
{
    const std::string name = host_directory(host_path) + "/.pavo-" + host_base_name(host_path) + "-XXXXXX";
    if (name.size() >= PATH_MAX || host_base_name(host_path).size() + 14 > NAME_MAX)
        return host_directory(host_path) + "/.pavo-XXXXXX";
    return name;
}

bool run_ends_with_next_file = false;

// A file that has no name until it is whole: the host's unnamed file in
// `directory` (O_TMPFILE), which even SIGKILL cannot leave behind, or -1
// where the file system (or the missing /proc, through which it is linked)
// has none.
int open_unnamed(const std::string& directory)
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return -1;
    return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The temporary the handle writes in place of `r` (copying the file's bytes
// when `keep_contents`): an unnamed file where the file system has them,
// otherwise a hidden ".pavo-NAME-XXXXXX" registered for removal. -1 with
// the host's reason told.
int begin_whole_file(const ResolvedPath& r, int access, bool keep_contents, const char* dos_name)
{
    const int h = free_handle();
    if (h < 0) return -1;
    std::string temporary = hidden_name(r.host_path);
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    int fd = open_unnamed(host_directory(r.host_path)), slot = -1;
    if (fd >= 0) {
        pattern.assign(1, '\0');
    } else {
        // Registered as soon as it exists: a signal then removes it.
        SignalsHeld held;
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) slot = cleanup_add_path(pattern.data());
    }
    temporary = pattern.data();
    struct stat old{};
    const bool replacing = r.exists && ::stat(r.host_path.c_str(), &old) == 0;
    bool ready = (slot >= 0 || temporary.empty()) && ::fchmod(fd, replacing ? (old.st_mode & 07777) : new_file_mode()) == 0;
    if (ready && keep_contents) {
        const int in = ::open(r.host_path.c_str(), O_RDONLY | O_CLOEXEC);
        ready = in >= 0;
        char buffer[64 * 1024];
        for (ssize_t n; ready && (n = ::read(in, buffer, sizeof buffer)) != 0;)
            ready = n > 0 && ::write(fd, buffer, size_t(n)) == n;
        if (in >= 0) ::close(in);
        ready = ready && ::lseek(fd, 0, SEEK_SET) == 0;
    }
    if (!ready) {
        dos_report_cause("cannot write %s in %s: %s", dos_name, host_directory(r.host_path).c_str(),
                         slot < 0 ? "too many files open at once" : std::strerror(errno));
        ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        cleanup_forget_path(slot);
        return -1;
    }
    OpenFile& f = take_handle(h, fd, access, r.drive);
    f.unnamed = temporary.empty();
    f.temporary = temporary;
    f.final_name = r.host_path;
    f.cleanup_slot = slot;
    f.shown_name = dos_name;
    return h;
}

// An unnamed file's first name: `name` itself when nothing has it (or
// nothing may be replaced), otherwise a hidden temporary beside it that is
// then renamed over it, so the old file is replaced in one step. 0, or the
// host's error.
int link_unnamed(OpenFile& f)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, f.final_name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST || f.no_replace) return errno;
    std::string temporary = hidden_name(f.final_name);
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t state = uint64_t(::getpid()) << 32 ^ uint64_t(::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // splitmix64: six letters that differ from run to run and try to try.
        uint64_t bits = (state += 0x9E3779B97F4A7C15ull);
        bits = (bits ^ bits >> 30) * 0xBF58476D1CE4E5B9ull;
        bits = (bits ^ bits >> 27) * 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        for (size_t i = temporary.size() - 6; i < temporary.size(); ++i, bits /= 62) temporary[i] = LETTERS[bits % 62];
        int slot = -1;
        {
            SignalsHeld held;
            if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                slot = cleanup_add_path(temporary.c_str());
            else if (errno == EEXIST)
                continue;
            else
                return errno;
        }
        f.temporary = temporary;
        f.cleanup_slot = slot;
        return 0;
    }
    return EEXIST;
}

// The temporary becomes the file: flushed to the disk, given its name, and
// the name's directory flushed so the name lasts too. An unnamed file is
// linked in; a named temporary is renamed over the name.
int commit(OpenFile& f)
{
    const uint64_t replaced = host_file_size(f.final_name);
    int error = ::fsync(f.fd) == 0 ? 0 : errno;
    // No signal between the file taking its name and the registry knowing
    // it has (and none at all after it, when the run ends with this file).
    SignalsHeld held;
    if (error == 0 && f.unnamed) error = link_unnamed(f);
    ::close(f.fd);
    f.fd = -1;
    if (error == 0 && !f.temporary.empty()) {
        const int renamed = f.no_replace ? ::renameat2(AT_FDCWD, f.temporary.c_str(), AT_FDCWD, f.final_name.c_str(), RENAME_NOREPLACE)
                                         : ::rename(f.temporary.c_str(), f.final_name.c_str());
        if (renamed != 0) error = errno;
    }
    if (error != 0) {
        dos_report_cause("%s not written: %s", f.shown_name.c_str(), std::strerror(error));
        if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
        cleanup_forget_path(f.cleanup_slot);
        f = OpenFile{};
        return -1;
    }
    cleanup_forget_path(f.cleanup_slot);
    if (run_ends_with_next_file) {
        run_ends_with_next_file = false;
        cleanup_hold_signals_to_end();
    }
    give_back(f.drive, replaced);
    const int directory = ::open(host_directory(f.final_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    f = OpenFile{};
    return 0;
}

// The file's own mode bits deny this process writing (the owner's bits for
// its owner, the group's for its group, the others' for anyone else), as a
// shell's ">" is refused. The bits are read rather than asked of the host:
// the superuser may write anything, and would replace a write-protected
// file no plain user could.
bool write_protected(const struct stat& st)
{
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
    bool in_group = st.st_gid == ::getegid();
    if (!in_group) {
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        for (int i = 0; i < count && !in_group; ++i) in_group = groups[i] == st.st_gid;
    }
    return (st.st_mode & (in_group ? S_IWGRP : S_IWOTH)) == 0;
}

// An existing file the program must not write: says why.
bool refused_write_protected(const char* shown, const std::string& host_path)
{
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0 || !write_protected(st)) return false;
    dos_report_cause("%s is write-protected", shown);
    return true;
}

// Up to the last dot ("PIC" of "PIC.gif"); all of a name without one.
std::string stem_of(const std::string& name) { return name.substr(0, name.rfind('.')); }

// Which file a create of the DOS name `last` replaces, given the existing
// host file `r` that the name resolved to. The same name in another case is
// the same file when the stems agree exactly (PIC.gif replaces PIC.GIF, the
// extension being the program's); a stem in another case is another file
// (b.gif does not replace B.GIF, A.gif not a.gif, the output of another
// picture): the create makes a file of its own under the name as given.
// A name that is only the alias of another host name is refused, with why.
enum class Target { REPLACE, NEW, REFUSED };
Target create_target(const std::string& last, ResolvedPath& r)
{
    if (r.bound) return Target::REPLACE;   // the output of a picture seen through its alias
    const std::string host_name = host_base_name(r.host_path);
    if (host_name == last || (upper(last) == upper(host_name) && stem_of(last) == stem_of(host_name))) return Target::REPLACE;
    if (upper(last) != upper(host_name)) {
        dos_report_cause("%s is the DOS name of \"%s\", another file: not replaced", last.c_str(), host_name.c_str());
        return Target::REFUSED;
    }
    // The stem in another case; a file of the exact stem beside it is the
    // output ("b.GIF" beside "B.GIF" for "b.gif").
    const std::string directory = host_directory(r.host_path);
    for (const DosDirEntry& e : dos_list_directory(directory, false))
        if (upper(e.host_name) == upper(last) && stem_of(e.host_name) == stem_of(last)) {
            r.host_path = directory + "/" + e.host_name;
            r.directory = e.directory;
            return Target::REPLACE;
        }
    r.host_path = directory + "/" + last;
    r.exists = false;
    r.directory = false;
    return Target::NEW;
}

// Where a create of `path` goes: false when it may not go anywhere (the
// reason told where the host's own error does not say it).
bool create_destination(const char* path, ResolvedPath& r, std::string& last)
{
    std::string directory;
    split_dos_path(path, directory, last);
    if (!resolve_dos_path(path, true, r)) return false;
    if (r.exists && create_target(last, r) == Target::REFUSED) return false;
    if (r.directory) {
        dos_report_cause("%s is a directory: not replaced", last.c_str());
        return false;
    }
    if (!r.exists && !r.bound && !is_creatable_host_name(host_base_name(r.host_path))) {
        dos_report_cause("%s cannot be created: a DOS name holds no wildcards, separators, control characters, leading blank or dot",
                         last.c_str());
        return false;
    }
    return true;
}

int create_file(const char* path, bool only_new)
{
    ResolvedPath r;
    std::string last;
    if (!create_destination(path, r, last)) return -1;
    if (r.exists && (only_new || refused_write_protected(last.c_str(), r.host_path))) return -1;
    const int h = begin_whole_file(r, DOS_READ_WRITE, false, last.c_str());
    if (h >= 0) handles()[size_t(h)].no_replace = only_new;
    return h;
}

void close_all_files()
{
    for (OpenFile& f : handles())
        if (f.fd >= 0) discard(f);
}

void install_files(const MachineConfig&)
{
    close_all_files();
    photo_targa_forget_all();
    run_ends_with_next_file = false;
    cleanup_release_signals_held_to_end();
}

PAVO_DEVICE(40, "dos files", install_files);

// A photo is read as the TARGA made of it; any other file as it is.
int open_for_reading(int fd, int drive, const char* path)
{
    std::string directory, last;
    split_dos_path(path, directory, last);
    PhotoTargaPointer photo;
    int targa = -1;
    std::string why;
    switch (photo_targa_open(fd, last, PhotoLimits{}, photo, targa, why)) {
    case PhotoOpen::not_a_photo:
        return new_handle(fd, DOS_READ, drive);
    case PhotoOpen::refused:
        dos_report_cause("%s", why.c_str());
        ::close(fd);
        return -1;
    case PhotoOpen::opened:
        break;
    }
    const int h = new_handle(targa, DOS_READ, drive);
    if (h >= 0) handles()[size_t(h)].photo = std::move(photo);
    return h;
}

}  // namespace

int dos_open(const char* path, int access)
{
    if (access != DOS_READ && access != DOS_WRITE && access != DOS_READ_WRITE) return -1;
    ResolvedPath r;
    if (!resolve_dos_path(path, false, r) || !r.exists || r.directory) return -1;
    if (access == DOS_READ) {
        int fd = ::open(r.host_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        return new_handle(fd, DOS_READ, r.drive);
    }
    // A file opened to be changed is changed whole: the changes go to a
    // copy that replaces it at the close.
    std::string directory, last;
    split_dos_path(path, directory, last);
    if (refused_write_protected(last.c_str(), r.host_path)) return -1;
    return begin_whole_file(r, access, true, last.c_str());
}

int dos_open_picture(const char* path)
{
    ResolvedPath r;
    if (!resolve_dos_path(path, false, r) || !r.exists || r.directory) return -1;
    int fd = ::open(r.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    return open_for_reading(fd, r.drive, path);
}

std::string dos_installed_host_path(const char* name)
{
    if (!name || !*name || std::strpbrk(name, ":\\/") || std::strcmp(name, "..") == 0) return "";
    // Where the program is installed does not change while it runs: looked up once.
    static const std::vector<std::filesystem::path> places = [] {
        std::vector<std::filesystem::path> p;
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            p.push_back(program.parent_path());
            p.push_back(program.parent_path().parent_path() / "share" / "pavo");
        }
#ifdef PAVO_DATA_DIR
        p.emplace_back(PAVO_DATA_DIR);
#endif
        return p;
    }();
    std::error_code error;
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

bool dos_create_replaces(const char* path)
{
    ResolvedPath r;
    std::string directory, last;
    split_dos_path(path, directory, last);
    if (!resolve_dos_path(path, true, r) || !r.exists || r.directory) return false;
    // Asked quietly: the create itself tells why it refuses.
    const std::string host_name = host_base_name(r.host_path);
    if (!r.bound && upper(last) != upper(host_name)) return false;
    return create_target(last, r) == Target::REPLACE && !r.directory;
}

int dos_create_new(const char* path) { return create_file(path, true); }

int dos_read(int handle, void* buffer, unsigned count)
{
    OpenFile* f = open_file(handle);
    if (!f || f->access == DOS_WRITE) return -1;
    if (f->photo && !f->photo_complete) complete_photo(*f, logical_position(*f) + long(count));
    if (reads_cached(*f)) return read_cache_read(f->cached, f->fd, buffer, count);
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = ::read(f->fd, out + done, count - done);
        if (n < 0) return done ? int(done) : -1;
        if (n == 0) break;
        done += size_t(n);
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
    if (!f || f->access == DOS_READ || !end_cached_reads(*f)) return -1;
    const int64_t room = dos_disk_free(f->drive);
    // Where the write lands and the file's size matter to a write of no
    // bytes (it sets the end) and to a drive with a budget; a plain write
    // needs neither, nor the two host calls.
    off_t position = 0;
    uint64_t size = 0;
    if (count == 0 || room != DISK_FREE_UNLIMITED) {
        struct stat st;
        position = ::lseek(f->fd, 0, SEEK_CUR);
        if (position < 0 || fstat(f->fd, &st) != 0) return -1;
        size = uint64_t(st.st_size);
    }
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
    int host_error = 0;
    while (done < allowed) {
        ssize_t n = ::write(f->fd, in + done, allowed - done);
        if (n <= 0) {   // the host disk is full, or the file at the host's size limit
            host_error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    uint64_t new_end = uint64_t(position) + done;
    if (room != DISK_FREE_UNLIMITED && new_end > size) dos_set_disk_free(f->drive, room - int64_t(new_end - size));
    if (done < count && !f->short_write) {
        f->short_write = true;
        const std::string what = f->work_file ? std::string("the work file") : f->shown_name;
        if (host_error)
            dos_report_cause("%s: %s", what.c_str(), std::strerror(host_error));
        else
            dos_report_cause("%s: drive %c: is full (PAVO_DISK_FREE)", what.c_str(), char('A' + f->drive));
    }
    return int(done);
}

long dos_seek(int handle, long offset, int whence)
{
    OpenFile* f = open_file(handle);
    if (!f) return -1;
    int how = whence == DOS_SEEK_SET ? SEEK_SET : whence == DOS_SEEK_CUR ? SEEK_CUR : whence == DOS_SEEK_END ? SEEK_END : -1;
    if (f->photo && !f->photo_complete && how >= 0)
        complete_photo(*f, how == SEEK_END ? LONG_MAX : how == SEEK_SET ? offset : logical_position(*f) + offset);
    if (how < 0) return -1;
    if (reads_cached(*f)) return read_cache_seek(f->cached, f->fd, offset, how);
    off_t at = ::lseek(f->fd, off_t(offset), how);
    return at < 0 ? -1 : long(at);
}

int dos_close(int handle)
{
    OpenFile* f = open_file(handle);
    if (!f) return -1;
    if (f->work_file) {
        discard(*f);
        return 0;
    }
    if (f->final_name.empty()) {
        ::close(f->fd);
        *f = OpenFile{};
        return 0;
    }
    if (f->short_write) {
        discard(*f);
        return -1;
    }
    return commit(*f);
}

void dos_run_ends_with_next_file() { run_ends_with_next_file = true; }

int dos_discard(int handle)
{
    OpenFile* f = open_file(handle);
    if (!f) return -1;
    discard(*f);
    return 0;
}

int dos_create_work_file()
{
    const char* base = std::getenv("TMPDIR");
    const std::string place = base && *base ? base : "/tmp";
    auto work_handle = [](int fd) {
        const int h = new_handle(fd, DOS_READ_WRITE, current_drive());
        if (h >= 0) handles()[size_t(h)].work_file = true;
        return h;
    };
    // Where the file system has them, an unnamed file that can never be
    // given a name (O_EXCL): nothing to remove, not even after SIGKILL.
    const int unnamed = ::open(place.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return work_handle(unnamed);
    // Otherwise a directory of our own, a file created in it exclusively,
    // and both names removed at once: the open handle is all there is of the
    // file, so no other process can reach it and no end of the run but
    // SIGKILL can leave it.
    std::string pattern = place + "/pavo-XXXXXX";
    std::vector<char> directory(pattern.begin(), pattern.end());
    directory.push_back('\0');
    // No signal between the names' making and their removal.
    SignalsHeld held;
    if (!::mkdtemp(directory.data())) {
        dos_report_cause("the work file: cannot create a directory in %s: %s", place.c_str(), std::strerror(errno));
        return -1;
    }
    const std::string file = std::string(directory.data()) + "/work";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = errno;
    if (fd >= 0) ::unlink(file.c_str());
    ::rmdir(directory.data());
    if (fd < 0) {
        dos_report_cause("the work file: %s", std::strerror(error));
        return -1;
    }
    return work_handle(fd);
}

std::string dos_file_trouble(int handle, long* rows_missing)
{
    if (rows_missing) *rows_missing = 0;
    OpenFile* f = open_file(handle);
    if (!f || !f->photo) return "";
    finish_photo(*f);
    if (rows_missing) *rows_missing = long(photo_rows_missing(*f->photo));
    return photo_trouble(*f->photo);
}

bool dos_same_file(const char* a, const char* b)
{
    ResolvedPath ra, rb;
    if (!resolve_dos_path(a, false, ra) || !ra.exists || !resolve_dos_path(b, false, rb) || !rb.exists) return false;
    struct stat sa, sb;
    return ::stat(ra.host_path.c_str(), &sa) == 0 && ::stat(rb.host_path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string dos_shown_name(const char* text)
{
    std::string shown;
    for (const char* c = text; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            shown += escaped;
        } else {
            shown += *c;
        }
    }
    return shown;
}

void dos_report_cause(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    dos_stdout_finish_line();
    std::fflush(stdout);
    // Host names may hold any byte: none reaches the terminal as a control.
    std::fprintf(stderr, "pavo: %s\n", dos_shown_name(line).c_str());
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
    if (!is_creatable_host_name(target.host_path.substr(slash + 1))) return -1;
    return ::rename(source.host_path.c_str(), target.host_path.c_str()) == 0 ? 0 : -1;
}
