// The code page 437 fonts of the text modes, read from the Linux console
// fonts of the Debian package console-data:
//   8 x 16: default8x16.psf.gz, the VGA's font in code page 437 order;
//   8 x 14: cp865-8x14.psf.gz, the EGA's font in code page 865 order, and
//   8 x 8:  cp865-8x8.psf.gz, the IBM 8 x 8 font in code page 865 order;
//           865 differs from 437 in three places (9Bh cent, 9Dh yen, AFh
//           right guillemet); those three come from cp850-8x14.psf.gz and
//           cp850-8x8.psf.gz (where they sit at BDh, BEh and AFh).
// PSF version 1 and 2 are read, plain or gzip-compressed.
#include "platform/dos_exit.h"
#include "platform/render.h"
#include "platform/video_internal.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Glyphs = std::array<uint8_t, 256 * 16>;

// The glyphs apart from the records: zero storage that start-up does not
// touch (a record with a string is set up when the program starts); a
// font's pages are written only when it is loaded.
Glyphs glyphs8, glyphs14, glyphs16;

struct Font {
    explicit Font(Glyphs& storage) : glyphs(storage) {}
    Glyphs& glyphs;
    bool tried = false;
    bool loaded = false;
    std::string error;
    void forget()
    {
        tried = loaded = false;
        error.clear();
    }
};

Font font8(glyphs8), font14(glyphs14), font16(glyphs16);

std::string font_directory()
{
    const char* d = std::getenv("PAVO_FONT_DIR");
    return d && *d ? std::string(d) : std::string("/usr/share/consolefonts");
}

// The whole file in one read of its size (a font is a few KB).
bool read_file(const std::string& path, std::vector<uint8_t>& data)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0;
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        data.resize(got);
    }
    ::close(fd);
    return ok;
}

// The first 256 glyphs of a PSF font whose glyphs are 8 dots wide and `height` rows high.
bool load_psf(const std::string& name, int height, Glyphs& glyphs, std::string& error)
{
    std::string path = font_directory() + "/" + name;
    std::vector<uint8_t> file, data;
    if (!read_file(path, file)) {
        error = "cannot read the console font " + path + " (install console-data: tools/setup.sh)";
        return false;
    }
    if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) {
        if (!gunzip(file, data)) {
            error = "the console font " + path + " is not a readable gzip file";
            return false;
        }
    } else {
        data = std::move(file);
    }
    size_t header = 0, glyph_size = 0, glyph_count = 0;
    unsigned width = 8, rows = 0;
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        header = 4;
        rows = data[3];
        glyph_size = rows;
        glyph_count = (data[2] & 1) ? 512 : 256;
    } else if (data.size() >= 32 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86) {
        auto word = [&](size_t at) { return uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24); };
        header = word(8);
        glyph_count = word(16);
        glyph_size = word(20);
        rows = word(24);
        width = word(28);
    } else {
        error = "the console font " + path + " is not a PSF font";
        return false;
    }
    if (width != 8 || int(rows) != height || glyph_size != rows || glyph_count < 256 ||
        header + 256 * glyph_size > data.size()) {
        error = "the console font " + path + " is not an 8 x " + std::to_string(height) + " font of 256 glyphs";
        return false;
    }
    std::memcpy(glyphs.data(), data.data() + header, 256 * glyph_size);
    return true;
}

void load(Font& f, int height)
{
    if (f.tried) return;
    f.tried = true;
    if (height == 16) {
        f.loaded = load_psf("default8x16.psf.gz", 16, f.glyphs, f.error);
        return;
    }
    Glyphs latin1{};
    const std::string size = "-8x" + std::to_string(height) + ".psf.gz";
    if (!load_psf("cp865" + size, height, f.glyphs, f.error) || !load_psf("cp850" + size, height, latin1, f.error))
        return;
    static constexpr std::pair<int, int> FROM_CP850[] = {{0x9B, 0xBD}, {0x9D, 0xBE}, {0xAF, 0xAF}};
    for (auto [to, from] : FROM_CP850) std::memcpy(&f.glyphs[size_t(to * height)], &latin1[size_t(from * height)], size_t(height));
    f.loaded = true;
}

}  // namespace

const uint8_t* cp437_glyphs(int height)
{
    height = height >= 16 ? 16 : height >= 14 ? 14 : 8;
    Font& f = height == 16 ? font16 : height == 14 ? font14 : font8;
    load(f, height);
    if (!f.loaded) throw MachineFault("no code page 437 font: " + f.error, 4);
    return f.glyphs.data();
}

bool cp437_fonts_available(std::string& error)
{
    load(font16, 16);
    load(font14, 14);
    load(font8, 8);
    error = !font16.loaded ? font16.error : !font14.loaded ? font14.error : !font8.loaded ? font8.error : std::string();
    return error.empty();
}

void cp437_fonts_forget()
{
    // A font loaded again writes its glyphs anew.
    for (Font* f : {&font8, &font14, &font16}) f->forget();
}
