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
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lcms2.h>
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
#define PAVO_LCMS_POINTER(name) decltype(&::name) name = nullptr;
    PAVO_LCMS_FUNCTIONS(PAVO_LCMS_POINTER)
#undef PAVO_LCMS_POINTER
};

LcmsLibrary& lcms()
{
    static LcmsLibrary lib;
#define PAVO_LCMS_LOAD(name) find_library_function(lib.library, lib.name, #name) &&
    // A broken profile is left out, quietly: the photo's colours are then taken as sRGB.
    load_lazily(lib, "liblcms2.so.2", [] {
        if (!(PAVO_LCMS_FUNCTIONS(PAVO_LCMS_LOAD) true)) return false;
        lib.cmsSetLogErrorHandler(nullptr);
        return true;
    });
#undef PAVO_LCMS_LOAD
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
        const std::vector<uint8_t> header = targa_header(width, height);
        store.write(0, header.data(), header.size());
        return true;
    }

    void row(uint8_t* in) override
    {
        if (stored_row >= start.height) return;
        // The band holds its rows in the file's order: rows that run up the
        // file (1, 2, and 5 to 8 stored as they come) fill it from its end.
        const uint32_t k = stored_row - band_first;
        uint8_t* bgr = &band[size_t(forward() ? k : band_rows - 1 - k) * start.width * 3];
        // Mirrored rows (2, 3; 5 to 8 turn with their columns kept) run right to left.
        if (to_srgb->transform)
            lcms().cmsDoTransform(to_srgb->transform, in, bgr, start.width);
        else
            std::memcpy(bgr, in, size_t(start.width) * 3);
        if (orientation == 2 || orientation == 3)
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
        if (to_srgb->transform)
            lcms().cmsDoTransform(to_srgb->transform, in, part.data(), count);
        else
            std::memcpy(part.data(), in, part.size());
        // A whole row is written as it is; a part goes into the row as the file holds it.
        const bool whole = first == 0 && step == 1 && count == start.width;
        if (!whole) store.read(place_of(y), row_held.data(), bytes);
        const bool mirrored = orientation == 2 || orientation == 3;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t x = first + k * step;
            if (x >= start.width) break;
            std::memcpy(&row_held[size_t(mirrored ? start.width - 1 - x : x) * 3], &part[size_t(k) * 3], 3);
        }
        store.write(place_of(y), row_held.data(), bytes);
    }

    // Rows held in the band and not yet written are dropped with the count.
    void rows_given(uint32_t n) override { stored_row = band_first = std::min(n, start.height); }

    // The decoder's room starts past the rows: the TARGA's, and a quarter-turned picture's stored ones.
    uint64_t scratch_at() const { return targa_bytes() + (turned() ? uint64_t(start.width) * start.height * 3 : 0); }
    void scratch_write(uint64_t at, const uint8_t* bytes, size_t n) override { store.write(scratch_at() + at, bytes, n); }
    void scratch_read(uint64_t at, uint8_t* bytes, size_t n) override { store.read(scratch_at() + at, bytes, n); }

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

// Runs the format's decoder over the photo: from a host file or from memory.
void run_decoder(PhotoFormat format, int fd, const uint8_t* data, size_t size, uint64_t limit, PhotoSink& sink,
                 PhotoResult& result)
{
    if (format == PhotoFormat::png || format == PhotoFormat::jpeg) {
        std::FILE* in = nullptr;
        if (fd >= 0) {
            const int copy = ::dup(fd);
            in = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
            if (!in && copy >= 0) ::close(copy);
            if (in) std::rewind(in);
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

struct PhotoTarga {
    int source = -1;
    PhotoFormat format = PhotoFormat::none;
    std::string name;
    PhotoLimits limits;
    bool complete = false;
    std::string trouble;
    uint32_t rows_missing = 0;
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
    Pipeline header(limits, true, Store{});
    PhotoResult result;
    run_decoder(format, source, nullptr, 0, limits.largest_targa, header, result);
    if (!header.header_taken) {
        why = shown_name + ": " + (!header.refusal.empty() ? header.refusal : trouble_of(result, file_size(source), true));
        return PhotoOpen::refused;
    }
    targa_fd = private_file();
    if (targa_fd < 0) {
        why = shown_name + ": the work file: " + std::strerror(errno);
        return PhotoOpen::refused;
    }
    const std::vector<uint8_t> bytes = targa_header(header.width, header.height);
    Store{targa_fd}.write(0, bytes.data(), bytes.size());
    photo.reset(new PhotoTarga{source, format, shown_name, limits, false, "", 0});
    return PhotoOpen::opened;
}

void photo_targa_complete(PhotoTarga& photo, int targa_fd)
{
    if (photo.complete) return;
    photo.complete = true;
    Pipeline rows(photo.limits, false, Store{targa_fd});
    PhotoResult result;
    run_decoder(photo.format, photo.source, nullptr, 0, photo.limits.largest_targa, rows, result);
    rows.finish();
    photo.rows_missing = rows.rows_missing();
    if (!rows.header_taken)
        photo.trouble = photo.name + ": " + (!rows.refusal.empty() ? rows.refusal : trouble_of(result, file_size(photo.source), true));
    else if (rows.stored_row < rows.start.height || !result.why.empty() || result.ends_early)
        photo.trouble = photo.name + ": " + trouble_of(result, file_size(photo.source), false);
}

const std::string& photo_trouble(const PhotoTarga& photo) { return photo.trouble; }

uint32_t photo_rows_missing(const PhotoTarga& photo) { return photo.rows_missing; }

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
