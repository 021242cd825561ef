// JPEG through libjpeg-turbo's libjpeg API, loaded when the first JPEG is
// opened. Decoded as the library does by default (accurate integer DCT,
// fancy upsampling), so a photo gives the pixels other programs built on
// it give. A baseline picture is handed on as it is decoded, a row at a
// time; a progressive one is read whole first, its coefficients kept in
// the work file.
#include "platform/photo_decoders.h"
#include "platform/shared_library.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace {

#define PAVO_JPEG_FUNCTIONS(X)  \
    X(jpeg_std_error)           \
    X(jpeg_CreateDecompress)    \
    X(jpeg_stdio_src)           \
    X(jpeg_save_markers)        \
    X(jpeg_read_header)         \
    X(jpeg_start_decompress)    \
    X(jpeg_read_scanlines)      \
    X(jpeg_skip_scanlines)      \
    X(jpeg_destroy_decompress)

struct JpegLibrary : LazyLibrary {
    PAVO_JPEG_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

// The library the headers were built against (libjpeg-turbo's libjpeg 6.2 API).
static_assert(JPEG_LIB_VERSION == 62, "JPEG_LIBRARY names another version of the libjpeg API");
constexpr const char* JPEG_LIBRARY = "libjpeg.so.62";

JpegLibrary& jpeg()
{
    static JpegLibrary lib;
    load_lazily(lib, JPEG_LIBRARY, [] { return PAVO_JPEG_FUNCTIONS(PAVO_LIBRARY_LOAD) true; });
    return lib;
}

// A progressive file may hold any number of scans; real ones have about a
// dozen. Past this many it is a file made to keep the decoder busy.
constexpr int LARGEST_SCAN_COUNT = 1000;

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    PhotoResult* result;
    bool ends_early = false;
};

std::string message_of(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, text);
    return text;
}

[[noreturn]] void error_exit(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    // The library's error after the data ran out (no image, a bad marker) is the cut's.
    if (e->ends_early) e->result->ends_early = true;
    if (e->result->why.empty()) e->result->why = "JPEG: " + message_of(cinfo);
    std::longjmp(e->escape, 1);
}

// Warnings (level -1): the end of the data, where the library would go on
// with made-up data, stops the rows there; corrupt data it passes over is
// told and decoded on.
void emit_message(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        e->ends_early = true;
        return;
    }
    if (e->result->why.empty()) e->result->why = "JPEG: " + message_of(cinfo);
}

void progress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > LARGEST_SCAN_COUNT) {
        auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
        e->result->why = "JPEG: more than " + std::to_string(LARGEST_SCAN_COUNT) + " scans";
        std::longjmp(e->escape, 1);
    }
}

// The markers that say how the picture stands and what its colours mean.
void read_markers(j_decompress_ptr d, PhotoStart& start)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> icc_parts;   // sequence number, bytes
    for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            start.orientation = exif_orientation(m->data, m->data_length);
        // ICC_PROFILE\0, sequence number, count, then the bytes of that part.
        if (m->marker == JPEG_APP0 + 2 && m->data_length > 14 && std::memcmp(m->data, "ICC_PROFILE", 12) == 0)
            icc_parts.emplace_back(m->data[12], std::vector<uint8_t>(m->data + 14, m->data + m->data_length));
    }
    std::sort(icc_parts.begin(), icc_parts.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& part : icc_parts) start.icc.insert(start.icc.end(), part.second.begin(), part.second.end());
}

// A progressive picture, or one whose colours come in scans of their own,
// is read whole before its first row comes out: libjpeg keeps the
// coefficients of every block, 128 bytes a block of 8 x 8 samples (3 bytes
// a pixel at 4:2:0, 6 at 4:4:4: 36 MB for a 4000 x 3000 photo). Its memory
// manager is asked for them as virtual block arrays, of which the library
// only ever touches a few block rows at a time through access_virt_barray;
// libjpeg-turbo keeps them in memory, having no backing store. These
// arrays live in the work file past the picture's rows instead, each with a
// window of rows in memory that is written back when the library moves on.
struct BlockArray {   // what the library holds as a jvirt_barray_ptr
    BlockArray* next = nullptr;
    JDIMENSION rows = 0, blocks_per_row = 0, max_access = 0;
    JBLOCKARRAY window = nullptr;   // rows first .. first + window_rows - 1
    JDIMENSION window_rows = 0, first = 0;
    JDIMENSION written = 0;         // rows from here on were never written back: they are 0
    bool dirty = false;             // the window holds rows the file does not have yet
    uint64_t at = 0;                // where its row 0 is in the decoder's room
    size_t row_bytes() const { return size_t(blocks_per_row) * sizeof(JBLOCK); }
};

struct BlockArrays {
    PhotoSink* sink = nullptr;
    BlockArray* list = nullptr;
    uint64_t room = 0;   // of the work file, taken so far
    uint64_t held = 0;   // coefficients held whole up to this many bytes
    void (*realize_in_memory)(j_common_ptr) = nullptr;   // the library's own, for its sample arrays
};

// Coefficients of up to 6 MiB are held whole (a 1920 x 1080 photo of
// 4:2:0), or where the limits take only small pictures, up to a sixteenth
// of the largest one's TARGA, so that the larger pictures within them go
// through the work file too; beyond that, a window of a quarter megabyte
// an array (which stays in the processor's cache while it is copied), and
// at least the rows the library asks for at once.
constexpr uint64_t BLOCKS_HELD_BYTES = uint64_t(6) << 20;
constexpr size_t BLOCK_WINDOW_BYTES = size_t(256) << 10;

BlockArrays& arrays_of(j_common_ptr cinfo) { return *static_cast<BlockArrays*>(cinfo->client_data); }

// Zeroed or not (pre_zero), an array reads as 0 until written.
jvirt_barray_ptr request_block_array(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocks_per_row, JDIMENSION rows,
                                     JDIMENSION max_access)
{
    // Made in the library's pool, so that it goes with the picture however the decoding ends.
    auto* a = new (cinfo->mem->alloc_small(cinfo, pool, sizeof(BlockArray))) BlockArray;
    a->rows = rows;
    a->blocks_per_row = blocks_per_row;
    a->max_access = max_access;
    BlockArrays& arrays = arrays_of(cinfo);
    a->next = arrays.list;
    arrays.list = a;
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

void realize_block_arrays(j_common_ptr cinfo)
{
    BlockArrays& arrays = arrays_of(cinfo);
    arrays.realize_in_memory(cinfo);
    uint64_t total = 0;
    for (BlockArray* a = arrays.list; a; a = a->next) total += uint64_t(a->rows) * a->row_bytes();
    for (BlockArray* a = arrays.list; a; a = a->next) {
        if (a->window) continue;
        const size_t bytes = std::max<size_t>(a->row_bytes(), 1);
        a->window_rows = total <= arrays.held
                             ? a->rows
                             : std::min<JDIMENSION>(a->rows, std::max<JDIMENSION>(a->max_access, JDIMENSION(BLOCK_WINDOW_BYTES / bytes)));
        a->window = static_cast<JBLOCKARRAY>(cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->window_rows, 1)));
        auto* blocks = static_cast<uint8_t*>(cinfo->mem->alloc_large(cinfo, JPOOL_IMAGE, a->row_bytes() * a->window_rows + 1));
        // The room reads as 0 until written, as an array asked for zeroed must.
        std::memset(blocks, 0, a->row_bytes() * a->window_rows);
        for (JDIMENSION r = 0; r < a->window_rows; ++r) a->window[r] = reinterpret_cast<JBLOCKROW>(blocks + r * a->row_bytes());
        a->at = arrays.room;
        arrays.room += uint64_t(a->rows) * a->row_bytes();
    }
}

JBLOCKARRAY access_block_array(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION count,
                               boolean writable)
{
    auto* a = reinterpret_cast<BlockArray*>(array);
    if (!a->window || first + count > a->rows || count > a->window_rows) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (first < a->first || first + count > a->first + a->window_rows) {
        PhotoSink& sink = *arrays_of(cinfo).sink;
        auto* blocks = reinterpret_cast<uint8_t*>(a->window[0]);
        const size_t row_bytes = a->row_bytes();
        if (a->dirty) {
            sink.scratch_write(a->at + uint64_t(a->first) * row_bytes, blocks, row_bytes * a->window_rows);
            a->written = std::max(a->written, a->first + a->window_rows);
        }
        // The library walks the rows downwards: the window starts at the rows wanted.
        a->first = std::min(first, a->rows - a->window_rows);
        // Rows never written back are zeros, made here rather than read
        // (the first scan over the picture reads none).
        const JDIMENSION stored = a->written > a->first ? std::min(a->written - a->first, a->window_rows) : 0;
        if (stored > 0) sink.scratch_read(a->at + uint64_t(a->first) * row_bytes, blocks, row_bytes * stored);
        std::memset(blocks + row_bytes * stored, 0, row_bytes * (a->window_rows - stored));
        a->dirty = false;
    }
    if (writable) a->dirty = true;
    return a->window + (first - a->first);
}

// CMYK as stored: Adobe's files keep the inks inverted (255 is no ink).
// Cyan takes red away, magenta green, yellow blue.
void cmyk_to_bgr(const uint8_t* cmyk, uint8_t* bgr, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) bgr[2 - c] = uint8_t(((inverted ? cmyk[c] : 255u - cmyk[c]) * k + 127) / 255);
    }
}

}  // namespace

void decode_jpeg(std::FILE* in, PhotoSink& sink, PhotoResult& result)
{
    JpegLibrary& lib = jpeg();
    if (photo_library_missing(lib, result)) return;
    jpeg_decompress_struct d{};
    ErrorManager errors{};
    errors.result = &result;
    d.err = lib.jpeg_std_error(&errors.manager);
    errors.manager.error_exit = error_exit;
    errors.manager.emit_message = emit_message;
    jpeg_progress_mgr monitor{};
    monitor.progress_monitor = progress;
    // Everything that lives across the library's jump back is made before it:
    // the jump runs no destructors.
    std::vector<uint8_t> wide, rgb;
    PhotoStart start;
    BlockArrays arrays;
    if (setjmp(errors.escape) == 0) {
        lib.jpeg_CreateDecompress(&d, JPEG_LIB_VERSION, sizeof d);
        arrays.sink = &sink;
        const uint64_t side = sink.largest_square_side();
        arrays.held = std::min(BLOCKS_HELD_BYTES, side * side * 3 / 16);
        arrays.realize_in_memory = d.mem->realize_virt_arrays;
        d.client_data = &arrays;
        d.mem->request_virt_barray = request_block_array;
        d.mem->realize_virt_arrays = realize_block_arrays;
        d.mem->access_virt_barray = access_block_array;
        d.progress = &monitor;
        d.mem->max_memory_to_use = long(PHOTO_DECODER_MEMORY);
        lib.jpeg_stdio_src(&d, in);
        lib.jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
        lib.jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
        lib.jpeg_read_header(&d, TRUE);
        if (errors.ends_early) {
            result.ends_early = true;
            result.why = "JPEG: the file ends inside its header";
            lib.jpeg_destroy_decompress(&d);
            return;
        }
        start.width = d.image_width;
        start.height = d.image_height;
        read_markers(&d, start);
        const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
        const bool grey = d.jpeg_color_space == JCS_GRAYSCALE;
        d.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
        if (cmyk) start.icc.clear();   // a printer's profile: the inks are turned into screen colours directly
        // One scan of every component: the rows of any iMCU row on can be
        // had by passing over the entropy-coded data before it.
        if (!d.progressive_mode && d.comps_in_scan == d.num_components) start.row_group = uint32_t(d.max_v_samp_factor) * DCTSIZE;
        if (!sink.begin(start)) {
            lib.jpeg_destroy_decompress(&d);
            return;
        }
        result.begun = true;
        lib.jpeg_start_decompress(&d);
        // A progressive picture read to its end in the start: what arrived
        // before a cut is all there is, coarser, and every row of it is given.
        const bool whole_read = d.progressive_mode && errors.ends_early;
        const uint32_t width = d.output_width;
        wide.resize(size_t(width) * std::max(d.output_components, 1));
        // Colour rows come blue, green, red from the library and go as they are.
        if (grey || cmyk) rgb.resize(size_t(width) * 3);
        uint32_t first = 0, end = UINT32_MAX;
        if (start.row_group) sink.rows_wanted(first, end);
        if (first > 0) lib.jpeg_skip_scanlines(&d, first);
        while (d.output_scanline < d.output_height) {
            if (d.output_scanline >= end) sink.rows_wanted(first, end);
            if (d.output_scanline >= end) break;
            JSAMPROW row = wide.data();
            if (lib.jpeg_read_scanlines(&d, &row, 1) != 1) break;
            // Rows decoded after the data ran out are the library's invention.
            if (errors.ends_early && !whole_read) break;
            if (grey) {
                for (uint32_t x = 0; x < width; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = wide[x];
            } else if (cmyk) {
                cmyk_to_bgr(wide.data(), rgb.data(), width, d.saw_Adobe_marker);
            }
            sink.row(grey || cmyk ? rgb.data() : wide.data());
            ++result.rows;
        }
        result.ends_early = errors.ends_early;
    }
    lib.jpeg_destroy_decompress(&d);
}
