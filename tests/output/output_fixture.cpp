/*
 * Boots a simulated machine for each test, catches its console output, and turns files the program
 * saved into plain pixels for comparison. A test picks a mode, paints, then marks the rectangle to
 * save, in that order, since painting uses the screen limits in force after the mode is set. The
 * decoders stand apart from the fixture: one parses the netpbm stream a command prints, the other
 * calls giflib, and both report failure in their result so the test decides what it means.
 */
#include "output_fixture.h"

#include "convert/converter.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "output/pcx_output.h"
#include "platform/dos.h"
#include "platform/pcxkit.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {

// The hook is a plain function with no object argument, so it finds the running test's string
// through this pointer; while it is null, text is dropped.
std::string* capture = nullptr;

void capture_stdout(const char* text, size_t length)
{
    if (capture) capture->append(text, length);
}

}  // namespace

void OutputTest::SetUp()
{
    char pattern[] = "/tmp/pavo_output_XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the writable array. The directory must
    // exist before boot, which builds the drive list from it.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    boot(MachineConfig{});
}

void OutputTest::TearDown()
{
    // The string dies with the fixture, so the pointer must not outlive it.
    capture = nullptr;
    std::error_code ignored;
    // Gives the owner access again in case a test took it away, which would make the removal fail.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
}

void OutputTest::boot(MachineConfig config)
{
    // Drives of "D=/x" become "C=<dir>;D=/x"; an empty list gives just the C: entry.
    config.drives = "C=" + dir.string() + (config.drives.empty() ? "" : ";" + config.drives);
    config.display = "none";
    fresh_machine(config);
    pcx_init(pcx_palette_buffer);
    // On a second boot the pointer is still set, so anything printed while restarting is thrown
    // away here.
    printed.clear();
    capture = &printed;
    dos_set_stdout_hook(capture_stdout);
}

Bytes OutputTest::read_file(const std::string& name) const
{
    std::ifstream in(host(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void OutputTest::enter_mode(int16_t mode, int16_t chip)
{
    settings.display_mode = DisplayMode(mode);
    settings.expanded_vga = Chip(chip);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(set_display_mode(), 1) << "mode " << mode;
    set_pcx_display_type();
}

void OutputTest::paint(const std::function<int(int, int)>& colour)
{
    for (int y = 0; y <= screen_max_y; ++y)
        for (int x = 0; x <= screen_max_x; ++x) put_pixel(int16_t(x), int16_t(y), int16_t(colour(x, y)));
}

void OutputTest::drawn(int16_t width, int16_t top)
{
    saved = saved_rectangle(width, top);
}

int test_pattern(int x, int y, int colours)
{
    // Bands of runs, a diagonal step and hashed noise in the lower part.
    if (y % 37 < 12) return (x / 9 + y / 37) % colours;
    // With 16 colours, (40, 13) is below the bands and sums to 53, so it gives 15.
    if ((x + y) % 53 < 3) return colours - 1;
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    // Folds high bits into the low ones, which alone decide the remainder when the colour count is
    // a power of two.
    h ^= h >> 15;
    return int(h % uint32_t(colours));
}

bool have_tool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string imagemagick()
{
    return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

bool decode_with(const std::string& command, Ppm& out)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    std::string data;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) data.append(buffer, n);
    // A command the shell cannot find also ends here, since popen itself still succeeds.
    if (pclose(pipe) != 0) return false;

    std::istringstream in(data);
    std::string magic;
    int maxval = 1;
    in >> magic >> out.width >> out.height;
    // P4 headers carry no maxval; reading one would eat pixel data.
    if (magic != "P4") in >> maxval;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels that look
    // like spaces.
    in.get();
    if (maxval != 255 && magic != "P4") return false;
    const size_t pixels = size_t(out.width) * size_t(out.height);
    out.rgb.assign(pixels * 3, 0);
    const size_t start = size_t(in.tellg());
    if (magic == "P6") {
        if (data.size() < start + pixels * 3) return false;
        std::copy(data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(start + pixels * 3), out.rgb.begin());
    } else if (magic == "P5") {
        if (data.size() < start + pixels) return false;
        for (size_t i = 0; i < pixels; ++i) out.rgb[3 * i] = out.rgb[3 * i + 1] = out.rgb[3 * i + 2] = uint8_t(data[start + i]);
    } else if (magic == "P4") {
        // Rows are padded to whole bytes: 635 pixels take 80.
        const size_t row_bytes = (size_t(out.width) + 7) / 8;
        if (data.size() < start + row_bytes * size_t(out.height)) return false;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1.
                const bool black = (uint8_t(data[start + size_t(y) * row_bytes + size_t(x) / 8]) >> (7 - x % 8)) & 1;
                std::fill_n(&out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3], 3, black ? 0 : 255);
            }
    } else {
        return false;
    }
    return true;
}

GiflibImage giflib_read(const std::filesystem::path& file)
{
    GiflibImage image;
    // giflib is loaded here rather than linked, so the test program needs
    // nothing but the library's run-time package.
    static void* library = dlopen("libgif.so.7", RTLD_NOW);
    // The static handle is set once, so a failed load is not retried by later calls.
    if (!library) {
        image.error = "libgif.so.7 not found";
        return image;
    }
    using OpenFn = GifFileType* (*)(const char*, int*);
    using SlurpFn = int (*)(GifFileType*);
    using CloseFn = int (*)(GifFileType*, int*);
    auto open = reinterpret_cast<OpenFn>(dlsym(library, "DGifOpenFileName"));
    auto slurp = reinterpret_cast<SlurpFn>(dlsym(library, "DGifSlurp"));
    auto close = reinterpret_cast<CloseFn>(dlsym(library, "DGifCloseFile"));
    if (!open || !slurp || !close) {
        image.error = "giflib symbols missing";
        return image;
    }
    int error = 0;
    GifFileType* gif = open(file.c_str(), &error);
    if (!gif) {
        image.error = "DGifOpenFileName failed: " + std::to_string(error);
        return image;
    }
    if (slurp(gif) != GIF_OK) {
        // The error code is read before closing, which frees the structure.
        image.error = "DGifSlurp failed: " + std::to_string(gif->Error);
        close(gif, &error);
        return image;
    }
    image.width = gif->SWidth;
    image.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            image.colour_map.insert(image.colour_map.end(), {c.Red, c.Green, c.Blue});
        }
    if (gif->ImageCount == 1) {
        const SavedImage& saved = gif->SavedImages[0];
        image.image_width = saved.ImageDesc.Width;
        image.image_height = saved.ImageDesc.Height;
        // Copied out because closing frees giflib's raster.
        image.raster.assign(saved.RasterBits, saved.RasterBits + size_t(image.image_width) * size_t(image.image_height));
        image.ok = true;
    } else {
        image.error = "image count " + std::to_string(gif->ImageCount);
    }
    close(gif, &error);
    return image;
}

// Low byte first: 0x8F, 0x01 gives 399. The caller must ensure that at + 1 is inside the data.
int read_word(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
