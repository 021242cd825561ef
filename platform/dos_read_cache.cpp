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
// that straddles two blocks needs both. A slot's memory is taken when
// first filled and kept.
constexpr size_t BLOCK_COUNT = 3;
// Bytes a walk skips that are read with the rest: past this, a host call
// of its own for the wanted bytes is the cheaper (a read costs about what
// copying 16 KB does).
constexpr uint64_t GAP_READ = 16 * 1024;

struct Block {
    bool valid = false;
    CachedFile file;         // whose block it is (its position unused)
    uint64_t start = 0;      // the block holds bytes start .. start + length - 1
    size_t length = 0;
    uint64_t last_use = 0;
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t end() const { return start + length; }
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

// The file's block that holds byte `at`, else nullptr.
Block* held(const CachedFile& file, uint64_t at)
{
    for (Block& b : cache().blocks)
        if (b.valid && b.start <= at && at < b.end() && same_file(b.file, file)) return &b;
    return nullptr;
}

// The file's block used last, else nullptr: where its reader's walk stands.
const Block* last_used(const CachedFile& file)
{
    const Block* last = nullptr;
    for (const Block& b : cache().blocks)
        if (b.valid && same_file(b.file, file) && (!last || b.last_use > last->last_use)) last = &b;
    return last;
}

// The bytes to read for a read of `from` .. `to` - 1 that no block holds,
// from how it stands to the block used last. Going on forward, or at the
// start: a whole block from `from`. Going back to the bytes before that
// block (a picture walked from its end): the whole block that ends where it
// starts. Past a wide gap, either way (a few rows of every several of a
// large picture): the read's own bytes only, since the rows between are not
// wanted.
void placement(const CachedFile& file, uint64_t from, uint64_t to, uint64_t& start, uint64_t& end)
{
    const Block* last = last_used(file);
    start = from;
    end = from + BLOCK;
    if (!last || (from >= last->start && from <= last->end() + GAP_READ)) return;
    if (from > last->end() || to + GAP_READ < last->start) {
        end = std::min(to, from + BLOCK);
        return;
    }
    // Back to the bytes before the last block: the block below it, holding
    // at least the read's first byte.
    end = last->start;
    start = std::min(from, end > BLOCK ? end - BLOCK : 0);
    end = std::min(end, start + BLOCK);
}

// The slot a new block from `start` takes: the first slot for a file's
// first bytes, else the other free or least recently used one.
Block* slot_for(uint64_t start)
{
    std::array<Block, BLOCK_COUNT>& blocks = cache().blocks;
    if (start == 0) return &blocks[0];
    Block* slot = &blocks[1];
    for (size_t i = 2; i < BLOCK_COUNT; ++i)
        if (slot->valid && (!blocks[i].valid || blocks[i].last_use < slot->last_use)) slot = &blocks[i];
    return slot;
}

// A block holding byte `from` of the file (of a read up to `to`), read from
// the host; nullptr at the end of the file or on a host error (`failed`).
Block* fill(const CachedFile& file, int fd, uint64_t from, uint64_t to, bool& failed)
{
    uint64_t start, end;
    placement(file, from, to, start, end);
    Block* slot = slot_for(start);
    slot->valid = false;
    if (!slot->bytes) slot->bytes.reset(new uint8_t[BLOCK]);
    const size_t wanted = size_t(end - start);
    size_t got = 0;
    // A regular file's read falls short only at its end.
    for (ssize_t n; got < wanted; got += size_t(n)) {
        n = ::pread(fd, slot->bytes.get() + got, wanted - got, off_t(start + got));
        if (n < 0) {
            failed = true;
            return nullptr;
        }
        if (n == 0) break;
    }
    if (start + got <= from) return nullptr;
    slot->valid = true;
    slot->file = file;
    slot->start = start;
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
        Block* b = held(file, file.position);
        bool failed = false;
        // Bytes past the blocks are asked of the host each time, as a
        // plain read would see a file grow.
        if (!b) b = fill(file, fd, file.position, file.position + (count - done), failed);
        if (!b) return failed && done == 0 ? -1 : int(done);
        b->last_use = ++cache().uses;
        const size_t offset = size_t(file.position - b->start);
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
