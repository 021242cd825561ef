// Screenshots of the monitor as PNG files, through libpng, which is loaded
// when the first one is written: a run that writes none (every batch
// conversion) maps and relocates neither it nor zlib at start-up.
#include "platform/render.h"
#include "platform/shared_library.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace {

#define PAVO_PNG_FUNCTIONS(X)   \
    X(png_create_write_struct)  \
    X(png_create_info_struct)   \
    X(png_set_longjmp_fn)       \
    X(png_init_io)              \
    X(png_set_IHDR)             \
    X(png_write_info)           \
    X(png_write_row)            \
    X(png_write_end)            \
    X(png_destroy_write_struct)

struct PngLibrary : LazyLibrary {      // loaded once a process
    PAVO_PNG_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

PngLibrary lib;

// The library the headers were built against.
constexpr const char* PNG_LIBRARY = "libpng16.so.16";
static_assert(PNG_LIBPNG_VER_SONUM == 16, "PNG_LIBRARY names another version of libpng");

bool load_png()
{
    return load_lazily(lib, PNG_LIBRARY, [] { return PAVO_PNG_FUNCTIONS(PAVO_LIBRARY_LOAD) true; });
}

bool failed(std::string* reason, const std::string& why)
{
    if (reason) *reason = why;
    return false;
}

}  // namespace

bool write_png(const char* path, const RgbImage& image, std::string* reason)
{
    if (!path || image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < size_t(image.width) * image.height * 3)
        return failed(reason, "there is no picture to write");
    if (!load_png()) return failed(reason, lib.error);
    std::FILE* file = std::fopen(path, "wbe");
    if (!file) return failed(reason, "cannot create the file");
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
    bool ok = false;
    // The library's errors come back here by longjmp (png_jmpbuf, through the loaded library).
    if (png && info && !setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        lib.png_init_io(png, file);
        lib.png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        lib.png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            lib.png_write_row(png, const_cast<png_bytep>(&image.rgb[size_t(y) * image.width * 3]));
        lib.png_write_end(png, nullptr);
        ok = true;
    }
    const bool no_memory = !png || !info;
    lib.png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) ok = false;
    if (ok) return true;
    std::remove(path);
    return failed(reason, no_memory ? "out of memory" : "cannot write the file");
}
