// The blocks of host files read through the cache (see dos_read_cache.h).
#include "platform/dos_read_cache.h"

#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t BLOCK = 64 * 1024;
// A file's first block holds its header, which each open and each pass
// reads again: it has a slot of its own. Rows take two more, since a row
// that straddles a block boundary needs both and a walk forward or
// backward then leaves the older one for good. A slot's memory is taken
// when first filled and kept.
constexpr size_t BLOCK_COUNT = 3;

struct Block {
    bool valid = false;
    CachedFile file;         // whose block it is (its position unused)
    uint64_t index = 0;      // the block's place: bytes index * BLOCK on
    size_t length = 0;       // short only at the end of the file
    uint64_t last_use = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

struct Cache {
    std::array<Block, BLOCK_COUNT> blocks;
    uint64_t uses = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

bool same_file(const CachedFile& a, const CachedFile& b) { return a.inode == b.inode && a.device == b.device; }

bool same_state(const CachedFile& a, const CachedFile& b)
{
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// The file's block at `index` if one is held, else nullptr.
Block* held(const CachedFile& file, uint64_t index)
{
    for (Block& b : cache().blocks)
        if (b.valid && b.index == index && same_file(b.file, file)) return &b;
    return nullptr;
}

// The slot a new block at `index` takes: the first slot for a first block,
// else the other free or least recently used one.
Block* slot_for(uint64_t index)
{
    std::array<Block, BLOCK_COUNT>& blocks = cache().blocks;
    if (index == 0) return &blocks[0];
    Block* slot = &blocks[1];
    for (size_t i = 2; i < BLOCK_COUNT; ++i)
        if (slot->valid && (!blocks[i].valid || blocks[i].last_use < slot->last_use)) slot = &blocks[i];
    return slot;
}

// The block at `index` of the file read from the host, into its own slot
// if held (a short block read again); nullptr on a host error.
Block* fill(const CachedFile& file, int fd, uint64_t index)
{
    Block* slot = held(file, index);
    if (!slot) slot = slot_for(index);
    slot->valid = false;
    if (!slot->bytes) slot->bytes.reset(new uint8_t[BLOCK]);
    const uint64_t start = index * BLOCK;
    // The bytes up to the end the file had at the open (a file grown since
    // is read on): a regular file's read falls short only at its end.
    const uint64_t expected = uint64_t(file.size) > start ? uint64_t(file.size) - start : 0;
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, slot->bytes.get() + got, BLOCK - got, off_t(start + got));
        if (n < 0) return nullptr;
        got += size_t(n);
        if (n == 0 || got == BLOCK || got >= expected) break;
    }
    slot->valid = true;
    slot->file = file;
    slot->index = index;
    slot->length = got;
    return slot;
}

void forget_blocks() { cache() = Cache{}; }

PAVO_DEVICE(40, "dos read cache", [](const MachineConfig&) { forget_blocks(); });

}  // namespace

bool read_cache_open(CachedFile& file, int fd, uint64_t position)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file = CachedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, position};
    // Blocks of the file as it was before a change go.
    for (Block& b : cache().blocks)
        if (b.valid && same_file(b.file, file) && !same_state(b.file, file)) b.valid = false;
    return true;
}

void read_cache_forget(const CachedFile& file)
{
    for (Block& b : cache().blocks)
        if (same_file(b.file, file)) b.valid = false;
}

int read_cache_read(CachedFile& file, int fd, void* buffer, unsigned count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const uint64_t index = file.position / BLOCK;
        const size_t offset = size_t(file.position % BLOCK);
        Block* b = held(file, index);
        // A short block ends the file as it was read: the host is asked
        // again for anything past it, as a plain read would see a file grow.
        if (!b || offset >= b->length) b = fill(file, fd, index);
        if (!b) return done ? int(done) : -1;
        if (offset >= b->length) break;
        b->last_use = ++cache().uses;
        const size_t n = std::min(size_t(count) - done, b->length - offset);
        std::memcpy(out + done, b->bytes.get() + offset, n);
        file.position += n;
        done += n;
    }
    return int(done);
}

long read_cache_seek(CachedFile& file, int fd, long offset, int how)
{
    int64_t base = 0;
    if (how == SEEK_CUR) {
        base = int64_t(file.position);
    } else if (how == SEEK_END) {
        struct stat st;
        if (fstat(fd, &st) != 0) return -1;
        base = int64_t(st.st_size);
    } else if (how != SEEK_SET) {
        return -1;
    }
    const int64_t at = base + int64_t(offset);
    if (at < 0) return -1;
    file.position = uint64_t(at);
    return long(at);
}
