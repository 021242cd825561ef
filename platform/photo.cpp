// A photo as a TARGA file: the format told by its first bytes, the header
// read by the format's decoder without decoding a pixel, and, when the
// pixels are first wanted, the picture decoded into the TARGA's rows in a
// private work file, a row at a time where the decoder gives rows.
//
// The TARGA is 24-bit, uncompressed, stored bottom row first, as TARGA
// files usually are: the conversion walks a picture from its bottom row up,
// so it reads the file front to back, each row pair after the last. The
// decoder gives the top row first: rows are placed from the end of the file
// back, upright as they come (EXIF orientations 2 to 4 mirror a row or
// place it from the front); rows a photo cut short does not give stay
// black, and the open says how many there are. Orientations 5 to 8
// (a quarter turn) keep the stored rows behind the TARGA's in the same
// file and turn them over in bands of a few megabytes, so memory stays
// small whatever the picture's size.
#include "platform/photo.h"
#include "platform/photo_decoders.h"
#include "platform/shared_library.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <lcms2.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool starts_with(const uint8_t* head, size_t size, size_t at, const char* text)
{
    const size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(head + at, text, n) == 0;
}

// Colour profiles through Little CMS, loaded with the first photo that has one.
#define PAVO_LCMS_FUNCTIONS(X)  \
    X(cmsOpenProfileFromMem)    \
    X(cmsCreate_sRGBProfile)    \
    X(cmsGetColorSpace)         \
    X(cmsCreateTransform)       \
    X(cmsDoTransform)           \
    X(cmsDeleteTransform)       \
    X(cmsCloseProfile)          \
    X(cmsSetLogErrorHandler)

struct LcmsLibrary : LazyLibrary {
    PAVO_LCMS_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

LcmsLibrary& lcms()
{
    static LcmsLibrary lib;
    // A broken profile is left out, quietly: the photo's colours are then taken as sRGB.
    load_lazily(lib, "liblcms2.so.2", [] {
        if (!(PAVO_LCMS_FUNCTIONS(PAVO_LIBRARY_LOAD) true)) return false;
        lib.cmsSetLogErrorHandler(nullptr);
        return true;
    });
    return lib;
}

// The transform from a photo's RGB profile to sRGB; none for a profile
// that is broken, not RGB, or when Little CMS is missing.
struct ToSrgb {
    cmsHTRANSFORM transform = nullptr;
    explicit ToSrgb(const std::vector<uint8_t>& icc)
    {
        if (icc.empty()) return;
        LcmsLibrary& lib = lcms();
        if (!lib.loaded) return;
        cmsHPROFILE in = lib.cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
        if (!in) return;
        if (lib.cmsGetColorSpace(in) == cmsSigRgbData) {
            cmsHPROFILE srgb = lib.cmsCreate_sRGBProfile();
            // Rows are blue, green, red, as the TARGA stores them.
            if (srgb) transform = lib.cmsCreateTransform(in, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
            if (srgb) lib.cmsCloseProfile(srgb);
        }
        lib.cmsCloseProfile(in);
    }
    ~ToSrgb()
    {
        if (transform) lcms().cmsDeleteTransform(transform);
    }
    ToSrgb(const ToSrgb&) = delete;
    ToSrgb& operator=(const ToSrgb&) = delete;
};

// Where the TARGA goes: a host file (the work file) or bytes in memory.
struct Store {
    int fd = -1;
    std::vector<uint8_t>* memory = nullptr;

    void write(uint64_t at, const uint8_t* bytes, size_t n)
    {
        if (memory) {
            if (memory->size() < at + n) memory->resize(at + n);
            std::memcpy(memory->data() + at, bytes, n);
            return;
        }
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, bytes, n, off_t(at));
            if (done <= 0 && errno != EINTR) return;   // the host disk is full: the rows stay missing
            if (done <= 0) continue;
            bytes += done;
            at += uint64_t(done);
            n -= size_t(done);
        }
    }
    // Bytes beyond what was written read as 0.
    void read(uint64_t at, uint8_t* bytes, size_t n)
    {
        std::memset(bytes, 0, n);
        if (memory) {
            if (at < memory->size()) std::memcpy(bytes, memory->data() + at, std::min<uint64_t>(n, memory->size() - at));
            return;
        }
        for (size_t got = 0; got < n;) {
            const ssize_t done = ::pread(fd, bytes + got, n - got, off_t(at + got));
            if (done <= 0) return;
            got += size_t(done);
        }
    }
    void resize(uint64_t size)
    {
        if (memory)
            memory->resize(size);
        else if (::ftruncate(fd, off_t(size)) != 0) {
            // The file keeps its size; rows the disk had no room for read as missing.
        }
    }
};

std::vector<uint8_t> targa_header(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> h(PHOTO_TARGA_HEADER_BYTES, 0);
    h[2] = 2;   // uncompressed true colour
    h[12] = uint8_t(width);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height);
    h[15] = uint8_t(height >> 8);
    h[16] = 24;
    h[17] = 0;   // the first stored row is the bottom row
    return h;
}

// The decoder's rows made upright and stored as the TARGA's. With
// `header_only` it stops at the header, which it checks against the limits.
struct Pipeline final : PhotoSink {
    const PhotoLimits& limits;
    bool header_only;
    Store store;
    std::string refusal;            // why the header is refused
    bool header_taken = false;
    PhotoStart start;
    uint32_t width = 0, height = 0; // upright
    int orientation = 1;
    std::unique_ptr<ToSrgb> to_srgb;
    std::vector<uint8_t> band;
    std::vector<uint8_t> part, row_held;      // pixels() at work
    uint32_t stored_row = 0;
    uint32_t band_rows = 1, band_first = 0;   // rows a band holds, the stored row it starts at
    // The stored rows taken, for a decoder that can begin below the top:
    // from `first_row` up to `end_row`, and past it the rest of the picture
    // too when `rest` shows nobody has begun them (see PhotoDecode).
    uint32_t first_row = 0, end_row = UINT32_MAX;
    std::atomic<int>* rest = nullptr;

    Pipeline(const PhotoLimits& l, bool only_header, Store s) : limits(l), header_only(only_header), store(s) {}

    uint32_t largest_square_side() const override
    {
        const uint64_t pixels = (limits.largest_targa - PHOTO_TARGA_HEADER_BYTES) / 3;
        uint64_t side = 1;
        while ((side + 1) * (side + 1) <= pixels) ++side;
        return uint32_t(std::min<uint64_t>(side, limits.largest_side));
    }
    bool turned() const { return orientation >= 5; }
    uint64_t row_bytes() const { return uint64_t(width) * 3; }
    uint64_t targa_bytes() const { return PHOTO_TARGA_HEADER_BYTES + row_bytes() * height; }
    // What the store holds at most: a quarter-turned picture keeps its
    // stored rows behind the TARGA until they are turned over.
    uint64_t store_bytes() const { return targa_bytes() + (turned() ? row_bytes() * height : 0); }

    bool begin(const PhotoStart& s) override
    {
        start = s;
        orientation = s.orientation;
        width = turned() ? s.height : s.width;
        height = turned() ? s.width : s.height;
        if (width == 0 || height == 0) {
            refusal = "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
            return false;
        }
        if (width > limits.largest_side || height > limits.largest_side) {
            refusal = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels; pictures of up to " + std::to_string(limits.largest_side) + " pixels a side are taken";
            return false;
        }
        if (targa_bytes() > limits.largest_targa) {
            refusal = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; its " +
                      std::to_string(targa_bytes() >> 20) + " MiB of rows would pass the work file's " +
                      std::to_string(limits.largest_targa >> 20) + " MiB";
            return false;
        }
        header_taken = true;
        if (header_only) return false;
        to_srgb = std::make_unique<ToSrgb>(s.icc);
        // Rows go to the file a band at a time, a quarter megabyte or so.
        band_rows = uint32_t(std::clamp<uint64_t>((uint64_t(256) << 10) / (uint64_t(s.width) * 3), 1, s.height));
        band.resize(size_t(band_rows) * s.width * 3);
        stored_row = band_first = first_row;
        const std::vector<uint8_t> header = targa_header(width, height);
        store.write(0, header.data(), header.size());
        return true;
    }

    void rows_wanted(uint32_t& first, uint32_t& end) override;

    // Mirrored rows (2, 3; 5 to 8 turn with their columns kept) run right to left.
    bool mirrored() const { return orientation == 2 || orientation == 3; }

    // `count` of the decoder's pixels in sRGB, converted by the photo's profile where it has one.
    void in_srgb(const uint8_t* in, uint8_t* out, uint32_t count) const
    {
        if (to_srgb->transform)
            lcms().cmsDoTransform(to_srgb->transform, in, out, count);
        else
            std::memcpy(out, in, size_t(count) * 3);
    }

    void row(uint8_t* in) override
    {
        if (stored_row >= start.height) return;
        // The band holds its rows in the file's order: rows that run up the
        // file (1, 2, and 5 to 8 stored as they come) fill it from its end.
        const uint32_t k = stored_row - band_first;
        uint8_t* bgr = &band[size_t(forward() ? k : band_rows - 1 - k) * start.width * 3];
        in_srgb(in, bgr, start.width);
        if (mirrored())
            for (uint32_t x = 0, to = start.width - 1; x < to; ++x, --to)
                std::swap_ranges(bgr + 3 * x, bgr + 3 * x + 3, bgr + 3 * to);
        ++stored_row;
        if (stored_row - band_first == band_rows) write_band();
    }

    void pixels(uint32_t y, uint32_t first, uint32_t step, const uint8_t* in, uint32_t count) override
    {
        if (y >= start.height || count == 0) return;
        const size_t bytes = size_t(start.width) * 3;
        part.resize(size_t(count) * 3);
        row_held.resize(bytes);
        in_srgb(in, part.data(), count);
        // A whole row is written as it is; a part goes into the row as the file holds it.
        const bool whole = first == 0 && step == 1 && count == start.width;
        if (!whole) store.read(place_of(y), row_held.data(), bytes);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t x = first + k * step;
            if (x >= start.width) break;
            std::memcpy(&row_held[size_t(mirrored() ? start.width - 1 - x : x) * 3], &part[size_t(k) * 3], 3);
        }
        store.write(place_of(y), row_held.data(), bytes);
    }

    // Rows held in the band and not yet written are dropped with the count.
    void rows_given(uint32_t n) override { stored_row = band_first = std::min(n, start.height); }

    // The decoder's room starts past the rows: the TARGA's, and a quarter-turned picture's stored ones.
    void scratch_write(uint64_t at, const uint8_t* bytes, size_t n) override { store.write(store_bytes() + at, bytes, n); }
    void scratch_read(uint64_t at, uint8_t* bytes, size_t n) override { store.read(store_bytes() + at, bytes, n); }

    // Stored rows come in file order (3 and 4 turn the picture over; a
    // quarter-turned picture keeps its stored rows as they come), or
    // against it (every other picture: the file holds the bottom row first).
    bool forward() const { return orientation == 3 || orientation == 4 || turned(); }

    // Where stored row r goes in the file.
    uint64_t place_of(uint32_t r) const
    {
        if (turned()) return targa_bytes() + uint64_t(r) * start.width * 3;   // behind the TARGA, turned at the end
        return PHOTO_TARGA_HEADER_BYTES + row_bytes() * file_row(upright_row(r));
    }

    void write_band()
    {
        const uint32_t n = stored_row - band_first;
        if (n == 0) return;
        const size_t bytes = size_t(n) * start.width * 3;
        if (forward())
            store.write(place_of(band_first), band.data(), bytes);
        else
            store.write(place_of(stored_row - 1), band.data() + band.size() - bytes, bytes);
        band_first = stored_row;
    }

    // The upright row (0 the top) a stored row becomes, when it is not turned.
    uint32_t upright_row(uint32_t r) const { return orientation == 3 || orientation == 4 ? height - 1 - r : r; }
    // Where upright row y (0 the top) is in the file: the bottom row first.
    uint32_t file_row(uint32_t y) const { return height - 1 - y; }

    // Upright rows the decoder did not give (they are black); a quarter
    // turn makes missing rows missing columns, counted as none.
    uint32_t rows_missing() const { return header_taken && !turned() ? height - std::min(stored_row, height) : 0; }

    // After the decoder: the file holds every row, the missing ones black.
    void finish()
    {
        if (!header_taken || header_only) return;
        write_band();
        if (turned())
            turn_over();
        else
            store.resize(targa_bytes());
    }

    // Upright row y is stored column c(y), read down the stored rows (or
    // up them): 5 transposes, 6 turns clockwise, 7 transverses, 8 turns
    // anticlockwise.
    void turn_over()
    {
        const uint32_t sw = start.width, sh = start.height;
        const bool columns_back = orientation == 7 || orientation == 8;   // upright row y from stored column sw-1-y
        const bool rows_back = orientation == 6 || orientation == 7;      // upright column x from stored row sh-1-x
        const uint64_t stored_at = targa_bytes();
        store.resize(stored_at + uint64_t(sw) * sh * 3);
        constexpr uint64_t BAND_BYTES = uint64_t(4) << 20;
        const uint32_t band = uint32_t(std::clamp<uint64_t>(BAND_BYTES / (uint64_t(sh) * 3), 1, height));
        std::vector<uint8_t> segment(size_t(band) * 3), rows(size_t(band) * sh * 3);
        for (uint32_t y0 = 0; y0 < height; y0 += band) {
            const uint32_t n = std::min(band, height - y0);
            // Stored columns of upright rows y0 .. y0+n-1, lowest first.
            const uint32_t c0 = columns_back ? sw - (y0 + n) : y0;
            for (uint32_t r = 0; r < sh; ++r) {
                store.read(stored_at + (uint64_t(r) * sw + c0) * 3, segment.data(), size_t(n) * 3);
                const uint32_t x = rows_back ? sh - 1 - r : r;
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t c = c0 + k;
                    const uint32_t y = columns_back ? sw - 1 - c : c;
                    std::memcpy(&rows[(size_t(y - y0) * sh + x) * 3], &segment[size_t(k) * 3], 3);
                }
            }
            // The band's rows run up the file: its lowest row first.
            for (uint32_t k = 0; k < n; ++k)
                store.write(PHOTO_TARGA_HEADER_BYTES + row_bytes() * file_row(y0 + k), &rows[size_t(k) * sh * 3], size_t(sh) * 3);
        }
        store.resize(stored_at);
    }
};

// The bytes of a host file from its start, when it is no larger than `limit`.
bool read_whole(int fd, uint64_t limit, std::vector<uint8_t>& bytes, std::string& why)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (uint64_t(st.st_size) > limit) {
        why = "the file is " + std::to_string(uint64_t(st.st_size) >> 20) + " MiB, more than the " +
              std::to_string(limit >> 20) + " MiB a picture may take";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    for (size_t got = 0; got < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n <= 0) {
            bytes.resize(got);
            break;
        }
        got += size_t(n);
    }
    return true;
}

// A host file read from its start through its own position (pread: the
// descriptor's is nobody's). Once `stop` is set the file seems to end
// there, so that a decoder whose picture is no longer wanted ends.
struct SourceStream {
    int fd;
    off64_t at;
    const std::atomic<bool>* stop;
};

ssize_t source_read(void* cookie, char* buffer, size_t size)
{
    auto* s = static_cast<SourceStream*>(cookie);
    if (s->stop && s->stop->load(std::memory_order_relaxed)) return 0;
    ssize_t n;
    do n = ::pread(s->fd, buffer, size, s->at);
    while (n < 0 && errno == EINTR);
    if (n > 0) s->at += n;
    return n;
}

int source_seek(void* cookie, off64_t* offset, int whence)
{
    auto* s = static_cast<SourceStream*>(cookie);
    if (whence != SEEK_SET && whence != SEEK_CUR) return -1;
    const off64_t at = (whence == SEEK_SET ? 0 : s->at) + *offset;
    if (at < 0) return -1;
    *offset = s->at = at;
    return 0;
}

int source_close(void* cookie)
{
    delete static_cast<SourceStream*>(cookie);
    return 0;
}

// The stream's buffer: a photo of a hundred kilobytes is read in a few
// calls, and a seek past a chunk (which starts the buffer again) reads little.
constexpr size_t SOURCE_BUFFER = 16 * 1024;

// Runs the format's decoder over the photo: from a host file or from memory.
void run_decoder(PhotoFormat format, int fd, const uint8_t* data, size_t size, uint64_t limit, PhotoSink& sink,
                 PhotoResult& result, const std::atomic<bool>* stop = nullptr)
{
    if (format == PhotoFormat::png || format == PhotoFormat::jpeg) {
        std::FILE* in = nullptr;
        std::vector<char> buffer;   // outlives the stream
        if (fd >= 0) {
            auto* stream = new SourceStream{fd, 0, stop};
            in = ::fopencookie(stream, "rb", {source_read, nullptr, source_seek, source_close});
            if (in) {
                buffer.resize(SOURCE_BUFFER);
                std::setvbuf(in, buffer.data(), _IOFBF, buffer.size());
            } else {
                delete stream;
            }
        } else {
            in = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
        }
        if (!in) {
            result.why = std::strerror(errno);
            return;
        }
        if (format == PhotoFormat::png)
            decode_png(in, sink, result);
        else
            decode_jpeg(in, sink, result);
        std::fclose(in);
        return;
    }
    std::vector<uint8_t> bytes;
    if (fd >= 0) {
        if (!read_whole(fd, limit, bytes, result.why)) return;
        data = bytes.data();
        size = bytes.size();
    }
    if (format == PhotoFormat::webp)
        decode_webp(data, size, sink, result);
    else
        decode_heif(data, size, sink, result);
}

uint64_t file_size(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// What stopped a decoder, said of the file.
std::string trouble_of(const PhotoResult& result, uint64_t size, bool in_header)
{
    if (result.ends_early)
        return "truncated at byte " + std::to_string(size) + (in_header ? ", inside its header" : "") +
               (result.why.empty() ? "" : " (" + result.why + ")");
    return result.why.empty() ? std::string("cannot be decoded") : result.why;
}

// A file of the run's own, with no name: the open descriptor is all there is of it.
int private_file()
{
    const char* base = std::getenv("TMPDIR");
    const std::string directory = base && *base ? base : "/tmp";
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = directory + "/pavo-photo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.data());
    return fd;
}

}  // namespace

namespace {

// One decoder at a time: a library is loaded, and its handlers set, by the
// first decoder that needs it, and HEIF's bounds the process while it runs.
std::mutex& decoder_lock()
{
    static std::mutex lock;
    return lock;
}

// A photo's own thread. It starts on the cores the run may use but the
// run's own, and may take any of them once the run waits for it: on a busy
// machine a new thread is otherwise queued behind the run on its core (or
// the run behind it) while other cores are there.
struct PhotoThread {
    pthread_t id{};
    bool running = false;
    cpu_set_t cores{};   // the cores the run may use
    bool joinable() const { return running; }
    void join()
    {
        if (!running) return;
        pthread_setaffinity_np(id, sizeof cores, &cores);
        pthread_join(id, nullptr);
        running = false;
    }
};

// The decoding of one photo into its TARGA, shared by the handles opened on
// that file while it is the same file: the picture reader opens a photo
// once for its header and again to read it, and the second open takes the
// picture the first began. The header is read at the first open, the
// pixels when first wanted; a large JPEG of one scan has the lower half of
// its rows decoded meanwhile on a thread of its own, from the first open
// on. The thread's results are the open's once it has ended.
struct PhotoDecode {
    struct stat file {};              // the photo at the first open
    PhotoFormat format = PhotoFormat::none;
    PhotoLimits limits;
    int source = -1;                  // the decode's own descriptor of the photo
    int work_fd = -1;                 // the TARGA

    bool header_taken = false;
    std::string refusal;              // why the header is refused
    bool decoded = false;
    std::string trouble;              // what stopped the decoder before the end, "" when nothing did
    uint32_t rows_missing = 0;

    std::atomic<bool> stop{false};    // the picture is no longer wanted
    PhotoThread worker;
    uint32_t split = 0;               // the first stored row of the thread's part, 0 all of them
    uint64_t pixels = 0;
    std::atomic<int> aside{0};        // who decodes the thread's part (Aside)
    std::unique_ptr<Pipeline> aside_rows;   // the thread's part, once it has decoded it
    PhotoResult aside_result;

    PhotoDecode();
    ~PhotoDecode();
    PhotoDecode(const PhotoDecode&) = delete;
    PhotoDecode& operator=(const PhotoDecode&) = delete;

    // Stops the decoder (the file seems to end where it stands) and waits for it.
    void halt()
    {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    bool takes(const struct stat& st, PhotoFormat f, const PhotoLimits& l) const
    {
        return header_taken && f == format && st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
               st.st_size == file.st_size && st.st_mtim.tv_sec == file.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == file.st_mtim.tv_nsec && l.largest_side == limits.largest_side &&
               l.largest_targa == limits.largest_targa;
    }
};

// Every decode alive, so that the run's end can stop them all (the main
// thread's list: a worker only ever sees its own decode). Kept to the
// process's very end, past the destructors of the handles that hold decodes.
std::vector<PhotoDecode*>& live_decodes()
{
    static auto* live = new std::vector<PhotoDecode*>;
    return *live;
}

PhotoDecode::PhotoDecode() { live_decodes().push_back(this); }

PhotoDecode::~PhotoDecode()
{
    halt();
    std::vector<PhotoDecode*>& live = live_decodes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (work_fd >= 0) ::close(work_fd);
    if (source >= 0) ::close(source);
}

// The photo opened last, kept for the open after it.
std::shared_ptr<PhotoDecode>& last_decode()
{
    static auto* last = new std::shared_ptr<PhotoDecode>;
    return *last;
}

// A JPEG of one scan can be decoded in two parts side by side: its thread
// takes the lower rows, passing over the data of the upper ones (about half
// the work of decoding them), while the open decodes the upper ones once it
// wants them. With the rows split in halves the two end nearest together,
// measured on 800 x 600 photos: the thread starts first.
constexpr uint32_t UPPER_PART_EIGHTHS = 4;

// The first stored row of the lower part, 0 for a picture decoded whole.
uint32_t split_row(const PhotoStart& start)
{
    const uint32_t group = start.row_group;
    if (group == 0) return 0;
    const uint32_t split = std::max(group, uint32_t(uint64_t(start.height) * UPPER_PART_EIGHTHS / 8) / group * group);
    return split < start.height ? split : 0;
}

// The header alone, as the decoder reads it without decoding a pixel, and
// the work file made with the TARGA's header in it.
void read_header(PhotoDecode& d)
{
    std::lock_guard<std::mutex> one_at_a_time(decoder_lock());
    Pipeline header(d.limits, true, Store{});
    PhotoResult result;
    run_decoder(d.format, d.source, nullptr, 0, d.limits.largest_targa, header, result);
    if (!header.header_taken) {
        d.refusal = !header.refusal.empty() ? header.refusal : trouble_of(result, file_size(d.source), true);
        return;
    }
    d.work_fd = private_file();
    if (d.work_fd < 0) {
        d.refusal = std::string("the work file: ") + std::strerror(errno);
        return;
    }
    const std::vector<uint8_t> bytes = targa_header(header.width, header.height);
    Store{d.work_fd}.write(0, bytes.data(), bytes.size());
    d.header_taken = true;
    d.split = split_row(header.start);
    d.pixels = uint64_t(header.start.width) * header.start.height;
    // Loaded before two decoders may want it at once.
    if (!header.start.icc.empty()) lcms();
}

// Who decodes the rows of a photo decoded aside: nobody yet, the photo's
// thread (as soon as it runs), or the open itself, when it comes to wait for
// them and the thread has not begun (a machine with no core to spare).
enum Aside : int { NOBODY, THREAD, OPEN };

void Pipeline::rows_wanted(uint32_t& first, uint32_t& end)
{
    int nobody = NOBODY;
    if (rest && stored_row >= end_row && rest->compare_exchange_strong(nobody, OPEN)) end_row = UINT32_MAX;
    first = first_row;
    end = end_row;
}

// The photo's thread: its rows (the lower part's, or all of them), unless the
// open has taken them first.
void decode_aside(PhotoDecode& d)
{
    int nobody = NOBODY;
    if (!d.aside.compare_exchange_strong(nobody, THREAD)) return;
    std::lock_guard<std::mutex> one_at_a_time(decoder_lock());
    d.aside_rows = std::make_unique<Pipeline>(d.limits, false, Store{d.work_fd});
    d.aside_rows->first_row = d.split;
    run_decoder(d.format, d.source, nullptr, 0, d.limits.largest_targa, *d.aside_rows, d.aside_result, &d.stop);
    d.aside_rows->write_band();
}

// The rows decoded and stored: what is missing and why.
void conclude(PhotoDecode& d, Pipeline& rows, const PhotoResult& result)
{
    rows.finish();
    d.rows_missing = rows.rows_missing();
    if (!rows.header_taken)
        d.trouble = !rows.refusal.empty() ? rows.refusal : trouble_of(result, file_size(d.source), true);
    else if (rows.stored_row < rows.start.height || !result.why.empty() || result.ends_early)
        d.trouble = trouble_of(result, file_size(d.source), false);
}

// The pixels in the TARGA, rows a photo cut short does not give black: the
// open's part decoded here, the thread's awaited.
void decode_rows(PhotoDecode& d)
{
    d.decoded = true;
    Pipeline rows(d.limits, false, Store{d.work_fd});
    PhotoResult result;
    int nobody = NOBODY;
    // The upper part runs beside the thread's, which holds the lock: the
    // libraries it needs were loaded at the open.
    const bool here = d.split > 0 || !d.worker.joinable() || d.aside.compare_exchange_strong(nobody, OPEN);
    if (here) {
        std::unique_lock<std::mutex> one_at_a_time(decoder_lock(), std::defer_lock);
        if (d.split == 0) one_at_a_time.lock();
        rows.end_row = d.split > 0 ? d.split : UINT32_MAX;
        rows.rest = d.split > 0 ? &d.aside : nullptr;
        run_decoder(d.format, d.source, nullptr, 0, d.limits.largest_targa, rows, result, &d.stop);
        rows.write_band();
    }
    if (d.worker.joinable()) d.worker.join();
    if (!d.aside_rows) {
        conclude(d, rows, result);
        return;
    }
    if (!here) {
        conclude(d, *d.aside_rows, d.aside_result);
        return;
    }
    // The two parts as one decoder's: the rows given down to the first
    // break, and what stopped the decoder (the thread's read all the data
    // the open's did, and on).
    const Pipeline& lower = *d.aside_rows;
    if (rows.stored_row >= rows.end_row) {
        rows.stored_row = rows.band_first = lower.header_taken ? lower.stored_row : rows.end_row;
        result.ends_early = d.aside_result.ends_early;
        if (!d.aside_result.why.empty()) result.why = d.aside_result.why;
    }
    conclude(d, rows, result);
}

// A second core pays for its thread only in a large picture: starting it,
// and the second decoder's memory, cost the run about a millisecond on the
// machine measured, and half the rows decoded aside save about a third of
// the decoding, some 1.3 ns a pixel (an 800 x 600 photo came out no faster,
// a 4000 x 3000 one a tenth faster).
constexpr uint64_t LEAST_PIXELS_ASIDE = 2'000'000;

bool decoded_aside(const PhotoDecode& d) { return d.split > 0 && d.pixels >= LEAST_PIXELS_ASIDE; }

void* photo_thread(void* decode)
{
    pthread_setname_np(pthread_self(), "pavo photo");
    decode_aside(*static_cast<PhotoDecode*>(decode));
    return nullptr;
}

// The decoder's thread takes no signal: every signal that ends the run is
// the main thread's to handle, also while it holds them (the faults a
// thread causes itself are its own). It is a batch thread, which never
// takes a core from the run by waking.
void start_worker(PhotoDecode& d)
{
    // A process that ends without ending its run (a test's) stops the
    // decoders before the libraries' own objects go.
    static const bool stopped_at_exit = std::atexit(photo_targa_forget_all) == 0;
    (void)stopped_at_exit;
    // With a single core there is nothing to gain: the run decodes the pixels itself.
    if (sched_getaffinity(0, sizeof d.worker.cores, &d.worker.cores) != 0 || CPU_COUNT(&d.worker.cores) < 2) return;
    cpu_set_t others = d.worker.cores;
    const int here = sched_getcpu();
    if (here >= 0) CPU_CLR(here, &others);
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t batch;
    pthread_attr_init(&batch);
    sched_param priority{};
    const bool attributes = pthread_attr_setinheritsched(&batch, PTHREAD_EXPLICIT_SCHED) == 0 &&
                            pthread_attr_setschedpolicy(&batch, SCHED_BATCH) == 0 &&
                            pthread_attr_setschedparam(&batch, &priority) == 0 &&
                            pthread_attr_setaffinity_np(&batch, sizeof others, &others) == 0;
    // Without a thread to be had the pixels are decoded when first wanted.
    d.worker.running = (attributes && pthread_create(&d.worker.id, &batch, photo_thread, &d) == 0) ||
                       pthread_create(&d.worker.id, nullptr, photo_thread, &d) == 0;
    pthread_attr_destroy(&batch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

struct PhotoTarga {
    std::shared_ptr<PhotoDecode> decode;
    std::string name;
    int source = -1;   // the photo as this handle opened it
    bool complete = false;
    std::string trouble;
};

void PhotoTargaDeleter::operator()(PhotoTarga* photo) const
{
    if (photo && photo->source >= 0) ::close(photo->source);
    delete photo;
}

bool photo_library_missing(const LazyLibrary& lazy, PhotoResult& result)
{
    if (lazy.loaded) return false;
    result.why = "cannot load " + lazy.library.file + (lazy.error.empty() ? "" : ": " + lazy.error);
    return true;
}

PhotoFormat photo_format(const uint8_t* head, size_t size)
{
    if (starts_with(head, size, 0, "\x89PNG\r\n\x1a\n")) return PhotoFormat::png;
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PhotoFormat::jpeg;
    if (starts_with(head, size, 0, "RIFF") && starts_with(head, size, 8, "WEBP")) return PhotoFormat::webp;
    if (starts_with(head, size, 4, "ftyp"))
        for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"})
            if (starts_with(head, size, 8, brand)) return PhotoFormat::heif;
    return PhotoFormat::none;
}

const char* photo_format_name(PhotoFormat format)
{
    switch (format) {
    case PhotoFormat::png: return "PNG";
    case PhotoFormat::jpeg: return "JPEG";
    case PhotoFormat::webp: return "WebP";
    case PhotoFormat::heif: return "HEIF";
    default: return "";
    }
}

PhotoOpen photo_targa_open(int source, const std::string& shown_name, const PhotoLimits& limits,
                           PhotoTargaPointer& photo, int& targa_fd, std::string& why)
{
    targa_fd = -1;
    uint8_t head[PHOTO_SIGNATURE_BYTES] = {};
    const ssize_t got = ::pread(source, head, sizeof head, 0);
    const PhotoFormat format = photo_format(head, got > 0 ? size_t(got) : 0);
    if (format == PhotoFormat::none) return PhotoOpen::not_a_photo;
    struct stat st;
    if (::fstat(source, &st) != 0) {
        why = shown_name + ": " + std::strerror(errno);
        return PhotoOpen::refused;
    }
    std::shared_ptr<PhotoDecode>& last = last_decode();
    if (!last || !last->takes(st, format, limits)) {
        // The photo before is no longer wanted, unless a handle still reads it.
        last.reset();
        auto d = std::make_shared<PhotoDecode>();
        d->file = st;
        d->format = format;
        d->limits = limits;
        d->source = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
        if (d->source < 0) {
            why = shown_name + ": " + std::strerror(errno);
            return PhotoOpen::refused;
        }
        read_header(*d);
        if (!d->header_taken) {
            why = shown_name + ": " + d->refusal;
            return PhotoOpen::refused;
        }
        if (decoded_aside(*d)) start_worker(*d);
        last = d;
    }
    targa_fd = ::fcntl(last->work_fd, F_DUPFD_CLOEXEC, 0);
    if (targa_fd < 0) {
        why = shown_name + ": the work file: " + std::strerror(errno);
        return PhotoOpen::refused;
    }
    photo.reset(new PhotoTarga{last, shown_name, source, false, ""});
    return PhotoOpen::opened;
}

void photo_targa_complete(PhotoTarga& photo)
{
    if (photo.complete) return;
    photo.complete = true;
    PhotoDecode& d = *photo.decode;
    if (!d.decoded) decode_rows(d);
    if (!d.trouble.empty()) photo.trouble = photo.name + ": " + d.trouble;
}

const std::string& photo_trouble(const PhotoTarga& photo) { return photo.trouble; }

uint32_t photo_rows_missing(const PhotoTarga& photo) { return photo.decode->rows_missing; }

void photo_targa_forget_all()
{
    last_decode().reset();
    for (PhotoDecode* d : live_decodes()) d->halt();
}

bool photo_to_targa(const uint8_t* data, size_t size, const PhotoLimits& limits, std::vector<uint8_t>& targa,
                    std::string& why, std::string* trouble)
{
    targa.clear();
    const PhotoFormat format = photo_format(data, size);
    if (format == PhotoFormat::none) {
        why = "not a photo of a kind PAVO reads";
        return false;
    }
    Store store;
    store.memory = &targa;
    Pipeline rows(limits, false, store);
    PhotoResult result;
    run_decoder(format, -1, data, size, limits.largest_targa, rows, result);
    rows.finish();
    if (!rows.header_taken) {
        why = !rows.refusal.empty() ? rows.refusal : trouble_of(result, size, true);
        return false;
    }
    const bool whole = rows.stored_row >= rows.start.height && result.why.empty() && !result.ends_early;
    if (!whole && trouble) *trouble = trouble_of(result, size, false);
    if (rows.stored_row == 0) {
        why = trouble_of(result, size, false);
        return false;
    }
    return true;
}
