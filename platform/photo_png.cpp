// PNG through libpng, loaded when the first PNG is opened (the screenshot
// writer loads the same library for itself). Every colour type and depth
// becomes 8-bit red, green, blue: palettes and their tRNS, grey and low
// depths expanded, 16-bit samples by their high byte, alpha over black.
// A picture stored line by line is handed on a row at a time; an
// interlaced (Adam7) one pass by pass, each pass's pixels placed into the
// rows in the work file; one cut short before its last pass gives no rows.
#include "platform/photo_decoders.h"
#include "platform/shared_library.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

#define PAVO_PNG_READ_FUNCTIONS(X) \
    X(png_create_read_struct)      \
    X(png_create_info_struct)      \
    X(png_set_longjmp_fn)          \
    X(png_init_io)                 \
    X(png_read_info)               \
    X(png_get_IHDR)                \
    X(png_set_expand)              \
    X(png_set_strip_16)            \
    X(png_set_gray_to_rgb)         \
    X(png_set_bgr)                 \
    X(png_read_update_info)        \
    X(png_get_channels)            \
    X(png_read_row)                \
    X(png_get_iCCP)                \
    X(png_get_eXIf_1)              \
    X(png_get_error_ptr)           \
    X(png_longjmp)                 \
    X(png_set_user_limits)         \
    X(png_set_chunk_cache_max)     \
    X(png_destroy_read_struct)

struct PngReadLibrary : LazyLibrary {
    PAVO_PNG_READ_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

static_assert(PNG_LIBPNG_VER_SONUM == 16, "PNG_LIBRARY names another version of libpng");
constexpr const char* PNG_LIBRARY = "libpng16.so.16";

PngReadLibrary& png()
{
    static PngReadLibrary lib;
    load_lazily(lib, PNG_LIBRARY, [] { return PAVO_PNG_READ_FUNCTIONS(PAVO_LIBRARY_LOAD) true; });
    return lib;
}

// libpng's errors: the message kept, then libpng jumps back to the decoder.
void error_fn(png_structp png_ptr, png_const_charp message)
{
    auto* result = static_cast<PhotoResult*>(png().png_get_error_ptr(png_ptr));
    if (result->why.empty()) result->why = std::string("PNG: ") + message;
    // libpng's words for data that stops before the picture does.
    if (std::strstr(message, "Read Error") || std::strstr(message, "Not enough image data") ||
        std::strstr(message, "too short") || std::strstr(message, "Truncated"))
        result->ends_early = true;
    // Back to the decoder at once: returning would have libpng print the message too.
    png().png_longjmp(png_ptr, 1);
}

void warning_fn(png_structp, png_const_charp) {}

// libpng reads an ancillary chunk (a text, EXIF) whole into memory before it
// looks at it, however large its length claims it is: the chunks before the
// pixels are walked first, and one of more than 16 MiB is refused.
constexpr uint32_t LARGEST_CHUNK = 16u << 20;

bool chunks_fit(std::FILE* in, PhotoResult& result)
{
    bool fit = true;
    if (std::fseek(in, 8, SEEK_SET) == 0) {
        uint8_t head[8];
        while (std::fread(head, 1, sizeof head, in) == sizeof head) {
            const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
            if (std::memcmp(head + 4, "IDAT", 4) == 0) break;
            if (length > LARGEST_CHUNK) {
                result.why = "PNG: its " + std::string(reinterpret_cast<const char*>(head + 4), 4) + " chunk claims " +
                             std::to_string(length) + " bytes";
                fit = false;
                break;
            }
            if (std::fseek(in, long(length) + 4, SEEK_CUR) != 0) break;
        }
    }
    std::rewind(in);
    return fit;
}

}  // namespace

void decode_png(std::FILE* in, PhotoSink& sink, PhotoResult& result)
{
    PngReadLibrary& lib = png();
    if (photo_library_missing(lib, result)) return;
    if (!chunks_fit(in, result)) return;
    png_structp p = lib.png_create_read_struct(PNG_LIBPNG_VER_STRING, &result, error_fn, warning_fn);
    png_infop info = p ? lib.png_create_info_struct(p) : nullptr;
    if (!p || !info) {
        result.why = "PNG: out of memory";
        lib.png_destroy_read_struct(&p, &info, nullptr);
        return;
    }
    // Everything that lives across the library's jump back is made before it:
    // the jump runs no destructors.
    std::vector<uint8_t> picture, rgb;
    PhotoStart start;
    uint32_t width = 0, height = 0;
    unsigned channels = 0;
    bool interlaced = false;
    if (setjmp(*lib.png_set_longjmp_fn(p, std::longjmp, sizeof(std::jmp_buf))) == 0) {
        lib.png_init_io(p, in);
        // libpng's own size check stays out of the way: the sink refuses by the program's limits.
        lib.png_set_user_limits(p, 0x7FFFFFFF, 0x7FFFFFFF);
        // A file of thousands of ancillary chunks stops there.
        lib.png_set_chunk_cache_max(p, 1000);
        lib.png_read_info(p, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colour = 0, interlace = 0;
        lib.png_get_IHDR(p, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
        start.width = w;
        start.height = h;
        png_charp icc_name = nullptr;
        png_bytep icc = nullptr;
        png_uint_32 icc_length = 0;
        int compression = 0;
        if (lib.png_get_iCCP(p, info, &icc_name, &compression, &icc, &icc_length) && icc)
            start.icc.assign(icc, icc + icc_length);
        png_bytep exif = nullptr;
        png_uint_32 exif_length = 0;
        if (lib.png_get_eXIf_1(p, info, &exif_length, &exif) && exif) start.orientation = exif_orientation(exif, exif_length);
        if (!sink.begin(start)) {
            lib.png_destroy_read_struct(&p, &info, nullptr);
            return;
        }
        result.begun = true;
        width = w;
        height = h;
        interlaced = interlace != PNG_INTERLACE_NONE;
        lib.png_set_expand(p);
        lib.png_set_strip_16(p);
        lib.png_set_gray_to_rgb(p);
        lib.png_set_bgr(p);
        // Without libpng's interlace handling an interlaced picture's rows
        // come as stored: each pass's rows, of the pass's own width.
        lib.png_read_update_info(p, info);
        channels = lib.png_get_channels(p, info);   // 3, or 4 with alpha
        picture.resize(size_t(width) * channels);
        // A row without alpha is already blue, green, red and goes as it is.
        if (channels == 4) rgb.resize(size_t(width) * 3);
        auto bgr_of = [&](uint32_t n) {
            if (channels != 4) return picture.data();
            for (uint32_t x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c) rgb[3 * x + c] = over_black(picture[4 * x + c], picture[4 * x + 3]);
            return rgb.data();
        };
        if (!interlaced) {
            for (uint32_t y = 0; y < height; ++y) {
                lib.png_read_row(p, picture.data(), nullptr);
                sink.row(bgr_of(width));
                ++result.rows;
            }
        } else {
            // Adam7: seven passes, each of every 8th, 4th or 2nd row and
            // column from its start; libpng skips a pass that is empty.
            for (int pass = 0; pass < 7; ++pass) {
                const uint32_t columns = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
                if (columns == 0) continue;
                for (uint32_t k = 0; k < rows; ++k) {
                    lib.png_read_row(p, picture.data(), nullptr);
                    sink.pixels(PNG_PASS_START_ROW(pass) + k * PNG_PASS_ROW_OFFSET(pass), PNG_PASS_START_COL(pass),
                                PNG_PASS_COL_OFFSET(pass), bgr_of(columns), columns);
                }
            }
            // Every row has its pixels only after the last pass.
            sink.rows_given(height);
            result.rows = height;
        }
    }
    lib.png_destroy_read_struct(&p, &info, nullptr);
}
