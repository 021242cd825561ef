// HEIC and AVIF through libheif, loaded when the first one is opened: the
// primary image, with the file's own turns and mirrors (irot, imir) and
// crop applied by the library, as it does by default. The library decodes
// the picture whole before a row can be handed on.
#include "platform/photo_decoders.h"
#include "platform/shared_library.h"

#include <libheif/heif.h>

#include <cctype>
#include <cstdio>
#include <sys/resource.h>

namespace {

#define PAVO_HEIF_FUNCTIONS(X)                     \
    X(heif_context_alloc)                          \
    X(heif_context_free)                           \
    X(heif_context_read_from_memory_without_copy)  \
    X(heif_context_set_maximum_image_size_limit)   \
    X(heif_context_get_primary_image_handle)       \
    X(heif_image_handle_get_width)                 \
    X(heif_image_handle_get_height)                \
    X(heif_image_handle_has_alpha_channel)         \
    X(heif_image_handle_get_color_profile_type)    \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_raw_color_profile)     \
    X(heif_image_handle_release)                   \
    X(heif_decode_image)                           \
    X(heif_image_get_width)                        \
    X(heif_image_get_height)                       \
    X(heif_image_get_plane_readonly)               \
    X(heif_image_release)

struct HeifLibrary : LazyLibrary {
    PAVO_HEIF_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

constexpr const char* HEIF_LIBRARY = "libheif.so.1";

HeifLibrary& heif()
{
    static HeifLibrary lib;
    load_lazily(lib, HEIF_LIBRARY, [] {
        if (!(PAVO_HEIF_FUNCTIONS(PAVO_LIBRARY_LOAD) true)) return false;
        // Newer libraries find their decoders as plugins once initialised.
        using Init = heif_error (*)(heif_init_params*);
        if (auto init = reinterpret_cast<Init>(shared_library_symbol(lib.library, "heif_init"))) init(nullptr);
        return true;
    });
    return lib;
}

struct Context {
    HeifLibrary& lib;
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    const heif_image* image = nullptr;
    ~Context()
    {
        if (image) lib.heif_image_release(image);
        if (handle) lib.heif_image_handle_release(handle);
        if (context) lib.heif_context_free(context);
    }
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAVO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PAVO_ADDRESS_SANITIZER 1
#endif

// The picture a HEIF file's grid of tiles or codec stream decodes to has a
// size of its own, which may be far larger than the image's: a file of a
// few hundred bytes can have the decoder fill gigabytes. While it decodes, the process may
// take only what a picture of the header's size needs, so such a stream
// fails at its first large block. (A sanitizer's address space cannot be
// bounded this way: its shadow takes terabytes of it.)
struct AddressSpaceBound {
    rlimit before{};
    bool set = false;
    explicit AddressSpaceBound(uint64_t pixels)
    {
#ifndef PAVO_ADDRESS_SANITIZER
        unsigned long long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages == 0 || getrlimit(RLIMIT_AS, &before) != 0) return;
        // Decoded planes, their RGB, the decoder's own copies and its threads' stacks.
        const uint64_t bound = uint64_t(pages) * 4096 + pixels * 24 + (uint64_t(512) << 20);
        if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur <= bound) return;
        rlimit limit = before;
        limit.rlim_cur = rlim_t(bound);
        set = setrlimit(RLIMIT_AS, &limit) == 0;
#else
        (void)pixels;
#endif
    }
    ~AddressSpaceBound()
    {
        if (set) setrlimit(RLIMIT_AS, &before);
    }
};

bool failed(const heif_error& e, PhotoResult& result)
{
    if (e.code == heif_error_Ok) return false;
    result.why = std::string("HEIF: ") + (e.message && *e.message ? e.message : "cannot be decoded");
    // Some of the library's messages end in a line break: the reason is one line.
    while (!result.why.empty() && std::isspace(static_cast<unsigned char>(result.why.back()))) result.why.pop_back();
    return true;
}

}  // namespace

void decode_heif(const uint8_t* data, size_t size, PhotoSink& sink, PhotoResult& result)
{
    HeifLibrary& lib = heif();
    if (photo_library_missing(lib, result)) return;
    Context c{lib};
    c.context = lib.heif_context_alloc();
    if (!c.context) {
        result.why = "HEIF: out of memory";
        return;
    }
    // The library's own limit, beyond which it decodes nothing, is a side,
    // also of a grid of tiles, whose canvas is made before a tile is
    // decoded: the side of the largest square picture the limits take
    // (9,459 pixels), so that no canvas passes the work file's size.
    lib.heif_context_set_maximum_image_size_limit(c.context, int(sink.largest_square_side()));
    if (failed(lib.heif_context_read_from_memory_without_copy(c.context, data, size, nullptr), result)) return;
    if (failed(lib.heif_context_get_primary_image_handle(c.context, &c.handle), result)) return;
    PhotoStart start;
    // The size as shown: the library has turned it already when the file turns the picture.
    start.width = uint32_t(lib.heif_image_handle_get_width(c.handle));
    start.height = uint32_t(lib.heif_image_handle_get_height(c.handle));
    const heif_color_profile_type profile = lib.heif_image_handle_get_color_profile_type(c.handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        start.icc.resize(lib.heif_image_handle_get_raw_color_profile_size(c.handle));
        if (start.icc.empty() || lib.heif_image_handle_get_raw_color_profile(c.handle, start.icc.data()).code != heif_error_Ok)
            start.icc.clear();
    }
    if (!sink.begin(start)) return;
    result.begun = true;
    const bool alpha = lib.heif_image_handle_has_alpha_channel(c.handle);
    heif_image* image = nullptr;
    heif_error decoded{};
    {
        const AddressSpaceBound bound(uint64_t(start.width) * start.height);
        decoded = lib.heif_decode_image(c.handle, &image, heif_colorspace_RGB,
                                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    }
    if (failed(decoded, result)) {
        if (image) lib.heif_image_release(image);
        return;
    }
    c.image = image;
    int stride = 0;
    const uint8_t* plane = lib.heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = lib.heif_image_get_width(image, heif_channel_interleaved);
    const int height = lib.heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || uint32_t(width) != start.width || uint32_t(height) != start.height) {
        result.why = "HEIF: the decoded picture is not the size its header gives";
        return;
    }
    std::vector<uint8_t> rgb(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)   // red, green, blue in, blue, green, red out
                rgb[3 * size_t(x) + 2 - k] = alpha ? over_black(row[4 * x + k], row[4 * x + 3]) : row[3 * x + k];
        sink.row(rgb.data());
        ++result.rows;
    }
}
