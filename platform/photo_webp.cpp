// WebP through libwebp and its demuxer (libwebpdemux), loaded when the
// first WebP is opened: lossy, lossless and with alpha; an animation gives
// its first frame, placed on its canvas. The frame's rows are handed on as
// the decoder finishes them (a lossless frame's decoder keeps its own
// copy of the whole frame all the same). A file cut short gives the rows
// that arrived.
#include "platform/photo_decoders.h"
#include "platform/shared_library.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

#define PAVO_WEBP_FUNCTIONS(X) \
    X(WebPINewRGB)             \
    X(WebPIUpdate)             \
    X(WebPIDecGetRGB)          \
    X(WebPIDelete)

#define PAVO_WEBP_DEMUX_FUNCTIONS(X) \
    X(WebPDemuxInternal)             \
    X(WebPDemuxGetI)                 \
    X(WebPDemuxGetFrame)             \
    X(WebPDemuxReleaseIterator)      \
    X(WebPDemuxGetChunk)             \
    X(WebPDemuxReleaseChunkIterator) \
    X(WebPDemuxDelete)

struct WebpLibrary : LazyLibrary {
    SharedLibrary demux;
    PAVO_WEBP_FUNCTIONS(PAVO_LIBRARY_POINTER)
    PAVO_WEBP_DEMUX_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

constexpr const char* WEBP_LIBRARY = "libwebp.so.7";
constexpr const char* WEBP_DEMUX_LIBRARY = "libwebpdemux.so.2";

WebpLibrary& webp()
{
    static WebpLibrary lib;
#define PAVO_WEBP_DEMUX_LOAD(name) find_library_function(lib.demux, lib.name, #name, &lib.error) &&
    // The demuxer (chunks, frames) is a library of its own beside the decoder.
    load_lazily(lib, WEBP_LIBRARY, [] {
        return open_shared_library(lib.demux, WEBP_DEMUX_LIBRARY, &lib.error) &&
               PAVO_WEBP_FUNCTIONS(PAVO_LIBRARY_LOAD) PAVO_WEBP_DEMUX_FUNCTIONS(PAVO_WEBP_DEMUX_LOAD) true;
    });
#undef PAVO_WEBP_DEMUX_LOAD
    return lib;
}

const char* status_text(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "unknown error";
    }
}

struct Demuxer {
    WebpLibrary& lib;
    WebPDemuxer* d;
    ~Demuxer() { if (d) lib.WebPDemuxDelete(d); }
};

// Room for a decoded frame: address space only, until the decoder writes
// into it; rows already handed on are given back.
struct FrameRoom {
    uint8_t* base = nullptr;
    size_t size = 0, released = 0;
    explicit FrameRoom(size_t bytes) : size(std::max<size_t>(bytes, 1))
    {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~FrameRoom()
    {
        if (base) ::munmap(base, size);
    }
    // The whole pages below byte `end`.
    void release(size_t end)
    {
        static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        end = std::min(end, size) / page * page;
        if (end <= released) return;
        ::madvise(base + released, end - released, MADV_DONTNEED);
        released = end;
    }
    FrameRoom(const FrameRoom&) = delete;
    FrameRoom& operator=(const FrameRoom&) = delete;
};

struct Incremental {
    WebpLibrary& lib;
    WebPIDecoder* d;
    ~Incremental() { if (d) lib.WebPIDelete(d); }
};

std::vector<uint8_t> chunk(WebpLibrary& lib, WebPDemuxer* d, const char* fourcc)
{
    WebPChunkIterator it{};
    std::vector<uint8_t> bytes;
    if (lib.WebPDemuxGetChunk(d, fourcc, 1, &it)) bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    lib.WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

}  // namespace

void decode_webp(const uint8_t* data, size_t size, PhotoSink& sink, PhotoResult& result)
{
    WebpLibrary& lib = webp();
    if (photo_library_missing(lib, result)) return;
    WebPData whole{data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    Demuxer demux{lib, lib.WebPDemuxInternal(&whole, 1, &state, WEBP_DEMUX_ABI_VERSION)};
    if (!demux.d || state < WEBP_DEMUX_PARSED_HEADER) {
        result.ends_early = state == WEBP_DEMUX_PARSING_HEADER;
        result.why = result.ends_early ? "WebP: the file ends inside its header" : "WebP: the file's chunks are broken";
        return;
    }
    PhotoStart start;
    start.width = lib.WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_WIDTH);
    start.height = lib.WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = lib.WebPDemuxGetI(demux.d, WEBP_FF_FORMAT_FLAGS);
    if (flags & ICCP_FLAG) start.icc = chunk(lib, demux.d, "ICCP");
    if (flags & EXIF_FLAG) {
        const std::vector<uint8_t> exif = chunk(lib, demux.d, "EXIF");
        start.orientation = exif_orientation(exif.data(), exif.size());
    }
    WebPIterator frame{};
    if (!lib.WebPDemuxGetFrame(demux.d, 1, &frame)) {
        result.ends_early = state != WEBP_DEMUX_DONE;
        result.why = result.ends_early ? "WebP: the file ends before its first picture" : "WebP: the file holds no picture";
        return;
    }
    const WebPIterator first = frame;
    lib.WebPDemuxReleaseIterator(&frame);
    if (!sink.begin(start)) return;
    result.begun = true;

    // The frame's rows are decoded into room reserved for the whole frame
    // but never held whole: the file goes to the decoder a piece at a time,
    // the rows it has finished are handed on, and their memory is given
    // back before the next piece, so only the rows in the making take any.
    const size_t stride = size_t(first.width) * 4;
    FrameRoom room(stride * first.height);
    if (!room.base) {
        result.why = "WebP: out of memory";
        return;
    }
    Incremental decoder{lib, lib.WebPINewRGB(MODE_BGRA, room.base, room.size, int(stride))};
    if (!decoder.d) {
        result.why = "WebP: out of memory";
        return;
    }
    // The frame on its canvas: what it does not cover is black, as are
    // parts of it beyond the canvas.
    std::vector<uint8_t> bgr(size_t(start.width) * 3);
    const int64_t top = first.y_offset, left = first.x_offset;
    uint32_t y = 0;   // the next canvas row
    const uint8_t* bgra = nullptr;
    int last_y = 0, width = 0, height = int(first.height), row_stride = 0;
    // Canvas rows up to the first whose frame row is not finished.
    auto hand_on = [&] {
        for (; y < start.height; ++y) {
            const int64_t fy = int64_t(y) - top;
            if (fy >= 0 && fy < height && fy >= last_y) break;   // not decoded (yet)
            std::fill(bgr.begin(), bgr.end(), uint8_t(0));
            if (fy >= 0 && fy < height) {
                const uint8_t* row = bgra + size_t(fy) * size_t(row_stride);
                for (int fx = 0; fx < width; ++fx) {
                    const int64_t x = left + fx;
                    if (x >= int64_t(start.width)) break;
                    for (int c = 0; c < 3; ++c) bgr[3 * size_t(x) + c] = over_black(row[4 * fx + c], row[4 * fx + 3]);
                }
            }
            sink.row(bgr.data());
            ++result.rows;
        }
    };
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    // Pieces of about 16 rows by what the last piece gave (a plain part of
    // a picture compresses to almost nothing, a busy one to much), from 64
    // bytes to a quarter megabyte.
    constexpr size_t PIECE_ROWS = 16, LARGEST_PIECE = size_t(256) << 10;
    size_t fed = 0, piece = size_t(4) << 10;
    while (status == VP8_STATUS_SUSPENDED && fed < first.fragment.size) {
        fed = std::min(first.fragment.size, fed + piece);
        status = lib.WebPIUpdate(decoder.d, first.fragment.bytes, fed);
        const int before = last_y;
        bgra = lib.WebPIDecGetRGB(decoder.d, &last_y, &width, &height, &row_stride);
        // Nothing decoded yet (a lossless frame's size is set on its first rows): its rows are all to come.
        if (!bgra || height <= 0) {
            bgra = nullptr;
            last_y = 0;
            height = int(first.height);
        }
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) break;
        hand_on();
        // Rows handed on are not written again.
        if (bgra) room.release(size_t(last_y) * size_t(row_stride));
        const size_t rows = size_t(last_y - before);
        piece = rows > 0 ? std::clamp<size_t>(piece * PIECE_ROWS / rows, 64, LARGEST_PIECE) : std::min(piece * 2, LARGEST_PIECE);
    }
    if (status != VP8_STATUS_OK) {
        result.ends_early = status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA;
        if (!result.ends_early) {
            // A broken stream gives none of its frame's rows, only the canvas above it.
            result.why = std::string("WebP: ") + status_text(status);
            y = uint32_t(std::clamp<int64_t>(top, 0, start.height));
            sink.rows_given(y);
            result.rows = y;
            last_y = 0;
        }
    }
    hand_on();
}
