// Photos (PNG, JPEG, WebP, HEIC, AVIF) given to the real pavo binary as a
// user gives them: each kind of file the formats' encoders make converts to
// the very GIF that the same decoded pixels give as a 24-bit TARGA, in a
// Super VGA, a VGA and a 256-colour mode, upright by its EXIF orientation
// and in sRGB by its colour profile; broken files are refused with their
// reason and leave nothing behind.
#include "pavo_process.h"
#include "photo_fixtures.h"

#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace pavo_test;

namespace {

std::set<std::string> files_in(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.insert(e.path().filename().string());
    return names;
}

// The GIF pavo writes of `picture` (named NAME.EXT in the directory) with the switches.
std::string gif_of(const fs::path& directory, const std::string& name, const std::string& extension,
                   const std::vector<std::string>& switches, PavoProcess* process = nullptr)
{
    std::vector<std::string> arguments{name + "." + extension};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    PavoProcess r = run_pavo(directory, arguments);
    if (process) *process = r;
    EXPECT_EQ(r.status, 0) << name << "." << extension << ": " << r.output << r.errors;
    const fs::path gif = directory / (name + ".gif");
    if (!fs::exists(gif)) return "";
    std::string bytes = read_file(gif);
    fs::remove(gif);
    return bytes;
}

// The photo converts, in each mode, to the GIF of `pixels` as a TARGA.
void expect_converts_as(const std::string& photo, const std::string& extension, const RgbPicture& pixels,
                        const std::vector<std::vector<std::string>>& runs = {{"M10", "F3"}, {"M7", "F3"}, {"M5", "F3"}})
{
    ScratchDirectory d;
    write_file(d.path / ("photo." + extension), photo);
    write_file(d.path / "ref.tga", targa_of(pixels));
    for (const auto& switches : runs) {
        SCOPED_TRACE(switches[0]);
        PavoProcess r;
        const std::string from_photo = gif_of(d.path, "photo", extension, switches, &r);
        EXPECT_EQ(r.errors, "") << "a whole photo converts without a word";
        const std::string from_targa = gif_of(d.path, "ref", "tga", switches);
        ASSERT_FALSE(from_targa.empty());
        EXPECT_TRUE(from_photo == from_targa) << "the photo's GIF differs from its pixels' GIF";
    }
}

// --- PNG ------------------------------------------------------------------------

struct PngCase {
    const char* what;
    int colour_type, bit_depth;
    bool interlaced = false;
    bool transparency = false;   // palette entries with alpha (tRNS)
};

// The PNG of a case, and the pixels a screen shows of it: samples reduced to
// their high byte, low depths spread over 0..255, alpha over black.
std::pair<std::string, RgbPicture> png_case(const PngCase& c, int width, int height)
{
    const RgbPicture base = photo_pattern(width, height);
    PngPicture p{width, height, c.colour_type, c.bit_depth, c.interlaced, {}, {}, {}, {}, {}};
    RgbPicture shown{width, height, std::vector<uint8_t>(base.rgb.size())};
    const uint32_t top = (1u << c.bit_depth) - 1;
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
        const int entries = 1 << c.bit_depth;
        for (int i = 0; i < entries; ++i) {
            p.palette.insert(p.palette.end(), {uint8_t(i * 37 + 20), uint8_t(255 - i * 11), uint8_t(i * 91)});
            if (c.transparency) p.transparency.push_back(uint8_t(255 - i * 255 / std::max(entries - 1, 1)));
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* b = base.at(x, y);
            uint8_t* s = shown.at(x, y);
            // A 16-bit sample carries a low byte that a screen does not show.
            auto sample = [&](uint8_t v) { return c.bit_depth == 16 ? uint32_t(v) << 8 | uint32_t((x * 13 + y) & 0xFF) : uint32_t(v) * top / 255; };
            auto seen = [&](uint32_t v) { return c.bit_depth == 16 ? uint8_t(v >> 8) : uint8_t(v * 255 / top); };
            const uint8_t alpha8 = uint8_t((x * 255 / std::max(width - 1, 1)) ^ (y * 8));
            switch (c.colour_type) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const uint32_t g = sample(uint8_t((b[0] + b[1] + b[2]) / 3));
                p.samples.push_back(g);
                uint8_t v = seen(g);
                if (c.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
                    const uint32_t a = sample(alpha8);
                    p.samples.push_back(a);
                    v = over_black_value(v, seen(a));
                }
                s[0] = s[1] = s[2] = v;
                break;
            }
            case PNG_COLOR_TYPE_PALETTE: {
                const uint32_t i = uint32_t(x + y * 3) % (top + 1);
                p.samples.push_back(i);
                for (int k = 0; k < 3; ++k)
                    s[k] = c.transparency ? over_black_value(p.palette[3 * i + size_t(k)], p.transparency[i]) : p.palette[3 * i + size_t(k)];
                break;
            }
            default: {
                const uint32_t a = sample(alpha8);
                for (int k = 0; k < 3; ++k) {
                    const uint32_t v = sample(b[k]);
                    p.samples.push_back(v);
                    s[k] = c.colour_type == PNG_COLOR_TYPE_RGBA ? over_black_value(seen(v), seen(a)) : seen(v);
                }
                if (c.colour_type == PNG_COLOR_TYPE_RGBA) p.samples.push_back(a);
            }
            }
        }
    return {encode_png(p), shown};
}

}  // namespace

TEST(PhotoFiles, EveryKindOfPngConvertsAsItsPixelsDo)
{
    const PngCase cases[] = {
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2},
        {"grey 4 bits", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8 bits", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 16 bits", PNG_COLOR_TYPE_GRAY, 16},
        {"grey and alpha 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey and alpha 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"palette 1 bit", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 2 bits with tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"palette 4 bits", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8 bits with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"RGB 8 bits", PNG_COLOR_TYPE_RGB, 8},
        {"RGB 16 bits", PNG_COLOR_TYPE_RGB, 16},
        {"RGBA 8 bits", PNG_COLOR_TYPE_RGBA, 8},
        {"RGBA 16 bits", PNG_COLOR_TYPE_RGBA, 16},
        {"RGB 8 bits, Adam7", PNG_COLOR_TYPE_RGB, 8, true},
        {"palette 4 bits with tRNS, Adam7", PNG_COLOR_TYPE_PALETTE, 4, true, true},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [png, shown] = png_case(c, 61, 43);
        expect_converts_as(png, "png", shown);
    }
}

TEST(PhotoFiles, EveryKindOfJpegConvertsAsLibjpegDecodesIt)
{
    auto options = [](JpegOptions::Kind kind, int h, int v, bool progressive) {
        JpegOptions o;
        o.kind = kind;
        o.h_sampling = h;
        o.v_sampling = v;
        o.progressive = progressive;
        return o;
    };
    struct Case {
        const char* what;
        JpegOptions options;
    } cases[] = {
        {"baseline 4:2:0", options(JpegOptions::rgb, 2, 2, false)},
        {"baseline 4:2:2", options(JpegOptions::rgb, 2, 1, false)},
        {"baseline 4:4:4", options(JpegOptions::rgb, 1, 1, false)},
        {"progressive", options(JpegOptions::rgb, 2, 2, true)},
        {"grey", options(JpegOptions::grey, 1, 1, false)},
        {"CMYK", options(JpegOptions::cmyk, 1, 1, false)},
        {"Adobe's inverted CMYK", options(JpegOptions::cmyk_inverted, 1, 1, false)},
    };
    const RgbPicture base = photo_pattern(83, 57);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jpeg = encode_jpeg(base, c.options);
        expect_converts_as(jpeg, "jpg", decode_jpeg_pixels(jpeg));
    }
}

TEST(PhotoFiles, EveryKindOfWebpConvertsAsLibwebpDecodesIt)
{
    const RgbPicture base = photo_pattern(70, 50);
    std::vector<uint8_t> alpha;
    for (int i = 0; i < base.width * base.height; ++i) alpha.push_back(uint8_t(i * 7));
    struct Case {
        const char* what;
        std::string webp;
    } cases[] = {
        {"lossy", encode_webp(base, false)},
        {"lossless", encode_webp(base, true)},
        {"lossy with alpha", encode_webp(base, false, alpha)},
        {"lossless with alpha", encode_webp(base, true, alpha)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_converts_as(c.webp, "webp", decode_webp_pixels(c.webp));
    }
}

TEST(PhotoFiles, AnAnimatedWebpGivesItsFirstFrame)
{
    if (std::system("command -v img2webp >/dev/null 2>&1") != 0) GTEST_SKIP() << "img2webp (webp) is not installed";
    ScratchDirectory d;
    const RgbPicture first = photo_pattern(40, 30);
    RgbPicture second = first;
    for (uint8_t& v : second.rgb) v = uint8_t(255 - v);
    const std::string a = encode_webp(first, true), b = encode_webp(second, true);
    write_file(d.path / "a.webp", a);
    write_file(d.path / "b.webp", b);
    const std::string command = "cd '" + d.path.string() + "' && img2webp -lossless a.webp b.webp -o anim.webp >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expect_converts_as(read_file(d.path / "anim.webp"), "webp", decode_webp_pixels(a), {{"M9", "F3"}});
}

TEST(PhotoFiles, TheExifOrientationTurnsThePictureUpright)
{
    const RgbPicture stored = photo_pattern(47, 31);
    for (int orientation : {3, 6, 8}) {
        SCOPED_TRACE(orientation);
        JpegOptions o;
        o.h_sampling = o.v_sampling = 1;
        o.exif = exif_block(orientation, orientation == 6);
        const std::string jpeg = encode_jpeg(stored, o);
        expect_converts_as(jpeg, "jpg", upright(decode_jpeg_pixels(jpeg), orientation), {{"M9", "F3"}});
    }
    // A PNG's eXIf chunk, every orientation of the eight, stored line by
    // line and interlaced (whose passes place their pixels into the rows).
    for (const bool interlaced : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (interlaced ? ", Adam7" : ""));
            auto [png, shown] = png_case({"RGB", PNG_COLOR_TYPE_RGB, 8}, 47, 31);
            PngPicture p{47, 31, PNG_COLOR_TYPE_RGB, 8, interlaced, {}, {}, {}, exif_block(orientation), {}};
            for (int y = 0; y < 31; ++y)
                for (int x = 0; x < 47; ++x)
                    for (int k = 0; k < 3; ++k) p.samples.push_back(shown.at(x, y)[k]);
            expect_converts_as(encode_png(p), "png", upright(shown, orientation), {{"M9", "F3"}});
        }
}

// Photos larger than what their decoders hold at a time: a progressive
// JPEG's coefficients (beyond 6 MiB, a quarter megabyte of block rows for
// each colour at a time) kept in the work file, upright and quarter-turned; a WebP's rows handed on as the
// file goes to the decoder piece by piece, with noise so that it takes
// many pieces.
TEST(PhotoFiles, LargePhotosConvertAsTheirPixelsDo)
{
    auto noisy_pattern = [](int width, int height) {
        RgbPicture p = photo_pattern(width, height);
        uint32_t seed = 12345;
        for (uint8_t& v : p.rgb) {
            seed = seed * 1103515245u + 12345u;
            v = uint8_t(v ^ (seed >> 26));
        }
        return p;
    };
    RgbPicture noisy = noisy_pattern(1800, 1400);
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE("progressive JPEG 4:4:4, orientation " + std::to_string(orientation));
        JpegOptions o;
        o.h_sampling = o.v_sampling = 1;
        o.progressive = true;
        if (orientation != 1) o.exif = exif_block(orientation);
        const std::string jpeg = encode_jpeg(noisy, o);
        expect_converts_as(jpeg, "jpg", upright(decode_jpeg_pixels(jpeg), orientation), {{"M9", "F3"}});
    }
    {
        SCOPED_TRACE("progressive JPEG 4:2:0");
        JpegOptions o;
        o.progressive = true;
        const std::string jpeg = encode_jpeg(noisy, o);
        expect_converts_as(jpeg, "jpg", decode_jpeg_pixels(jpeg), {{"M9", "F3"}});
    }
    noisy = noisy_pattern(700, 500);
    std::vector<uint8_t> alpha(size_t(noisy.width) * size_t(noisy.height));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(255 - (i / 997) % 200);
    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless WebP with alpha" : "lossy WebP with alpha");
        const std::string webp = encode_webp(noisy, lossless, alpha);
        ASSERT_GT(webp.size(), size_t(32) << 10) << "a file of many pieces";
        expect_converts_as(webp, "webp", decode_webp_pixels(webp), {{"M9", "F3"}});
    }
}

TEST(PhotoFiles, AnEmbeddedColourProfileIsConvertedToSrgb)
{
    // Display P3: wider primaries than sRGB, its tone curve.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p3 = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(p3, nullptr, &size));
    std::vector<uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(p3, icc.data(), &size));
    cmsCloseProfile(p3);
    // The profile as the file carries it (its numbers in the ICC's fixed point).
    p3 = cmsOpenProfileFromMem(icc.data(), size);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM to_srgb = cmsCreateTransform(p3, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);

    const RgbPicture stored = photo_pattern(50, 40);
    RgbPicture seen = stored;
    cmsDoTransform(to_srgb, stored.rgb.data(), seen.rgb.data(), cmsUInt32Number(stored.width * stored.height));
    cmsDeleteTransform(to_srgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    cmsFreeToneCurve(curve);
    ASSERT_NE(seen, stored) << "the profile changes colours";

    PngPicture p{50, 40, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}, icc};
    p.samples.assign(stored.rgb.begin(), stored.rgb.end());
    const std::string png = encode_png(p);
    ASSERT_NE(png.find("iCCP"), std::string::npos);
    expect_converts_as(png, "png", seen, {{"M9", "F3"}, {"M5", "F3"}});
}

TEST(PhotoFiles, HeicAndAvifConvert)
{
    // Debian's heif-enc makes HEIC; its AVIF encoder (libaom) stops on an
    // assertion, so the AVIF is ImageMagick's, through libheif too.
    if (std::system("command -v heif-enc >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "heif-enc (libheif-examples) or convert (imagemagick) is not installed";
    ScratchDirectory d;
    const RgbPicture base = photo_pattern(64, 48);
    PngPicture p{64, 48, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}, {}};
    p.samples.assign(base.rgb.begin(), base.rgb.end());
    write_file(d.path / "in.png", encode_png(p));
    const std::string in = "'" + (d.path / "in.png").string() + "'";
    ASSERT_EQ(std::system(("heif-enc -q 90 -o '" + (d.path / "phone.heic").string() + "' " + in + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("convert " + in + " '" + (d.path / "web.avif").string() + "' >/dev/null 2>&1").c_str()), 0);
    for (const char* stem : {"phone", "web"}) {
        SCOPED_TRACE(stem);
        const std::string name = std::string(stem) + (std::string(stem) == "phone" ? ".heic" : ".avif");
        PavoProcess r = run_pavo(d.path, {name, "M9", "F3"});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_EQ(r.errors, "");
        const fs::path gif = d.path / (std::string(stem) + ".gif");
        ASSERT_TRUE(fs::exists(gif));
        // A picture a decoder other than pavo's reads.
        const std::string check = "giftopnm '" + gif.string() + "' 2>/dev/null | head -c 2 | grep -q P6";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

TEST(PhotoFiles, ACardInUseTakesAPhotoThatFitsTheFrameThroughTheReader)
{
    const RgbPicture base = photo_pattern(120, 90);
    JpegOptions o;
    const std::string jpeg = encode_jpeg(base, o);
    expect_converts_as(jpeg, "jpg", decode_jpeg_pixels(jpeg), {{"C", "M9", "F3"}});
}

namespace {

// A PNG's chunk, its CRC made.
std::string png_chunk(const std::string& type, const std::string& data)
{
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG that claims `width` x `height` RGB pixels and holds a few bytes of data.
std::string claiming_png(uint32_t width, uint32_t height)
{
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string ihdr = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    std::string zeros(1000, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    std::string idat(size, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size()));
    idat.resize(size);
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

}  // namespace

TEST(PhotoFiles, BrokenFilesAreRefusedWithTheirReasonAndLeaveNothing)
{
    const RgbPicture base = photo_pattern(64, 64);
    const std::string jpeg = encode_jpeg(base, {});
    PngPicture p{64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}, {}};
    p.samples.assign(base.rgb.begin(), base.rgb.end());
    const std::string png = encode_png(p);
    const std::string webp = encode_webp(base, false);
    std::string corrupt_idat = png;
    const size_t idat = corrupt_idat.find("IDAT");
    for (size_t i = idat + 6; i < idat + 40; ++i) corrupt_idat[i] = char(corrupt_idat[i] ^ 0x5A);
    std::string bad_ihdr_crc = png;
    bad_ihdr_crc[29] = char(bad_ihdr_crc[29] ^ 1);
    std::string broken_webp = webp;
    for (size_t i = 30; i < broken_webp.size(); ++i) broken_webp[i] = char(0xFF);
    std::string targa_header(18, '\0');
    targa_header[2] = 2;
    targa_header[12] = 4;
    targa_header[14] = 3;
    targa_header[16] = 24;
    std::string twelve_bits = targa_header + std::string(4 * 3 * 2, '\x11');
    twelve_bits[16] = 12;

    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        int status;
        const char* reason;   // in the one "pavo: " line
    } cases[] = {
        {"JPEG cut inside its header", "cut.jpg", jpeg.substr(0, 120), 4, "truncated at byte 120, inside its header"},
        {"JPEG cut in its data", "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), 0, "rows are missing"},
        {"text named .jpg", "text.jpg", "Dear friends, the holiday was lovely.\n", 4, "is not a picture of any kind PAVO reads"},
        {"an empty file", "empty.jpg", "", 4, "is empty"},
        {"PNG cut inside its header", "cut.png", png.substr(0, 30), 4, "truncated at byte 30, inside its header"},
        {"PNG cut in its data", "cut.png", png.substr(0, png.size() - 200), 4, "truncated at byte"},
        {"PNG bomb of 100000 x 100000", "bomb.png", claiming_png(100000, 100000), 4, "pictures of up to 32767 pixels a side"},
        {"PNG beyond the work file", "huge.png", claiming_png(20000, 20000), 4, "would pass the work file's 256 MiB"},
        {"PNG with corrupt compressed data", "bad.png", corrupt_idat, 4, "PNG: "},
        {"PNG with a corrupt header chunk", "crc.png", bad_ihdr_crc, 4, "PNG: IHDR: CRC error"},
        // Its chunk sizes, overwritten, claim more than the file holds.
        {"PNG with a text chunk claiming 2 GB", "text.png", png.substr(0, 33) + "\x74\x44\x44\x44tEXtComment", 4,
         "its tEXt chunk claims 1950630980 bytes"},
        // A HEIC of 593 bytes whose grid of tiles claims a canvas of
        // gigabytes beside its image's 9 x 7 (found by the fuzzer).
        {"HEIC bomb", "bomb.heic",
         read_file(fs::path(PAVO_SOURCE_DIR) / "tests/corpus/photo_heif/fault-grid-larger-than-its-image"), 4,
         "bomb.heic: HEIF: "},
        {"broken WebP", "bad.webp", broken_webp, 4, "bad.webp: truncated at byte"},
        {"WebP cut short", "cut.webp", webp.substr(0, 40), 4, "truncated at byte 40"},
        {"TARGA with a header and no pixels", "empty.tga", targa_header, 4, "the picture file has a header and no pixels"},
        {"TARGA of 12 bits a pixel", "odd.tga", twelve_bits, 4, "12 bits a pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory d;
        write_file(d.path / c.name, c.bytes);
        PavoProcess r = run_pavo(d.path, {c.name, "M9", "F3"});
        EXPECT_EQ(r.status, c.status) << r.output << r.errors;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
        if (c.status == 4) {
            EXPECT_NE(r.output.find("Can't locate and open picture.......quitting"), std::string::npos) << r.output;
            EXPECT_EQ(r.errors.find("pavo: "), 0u) << r.errors;
            EXPECT_EQ(r.errors.find("pavo: ", 1), std::string::npos) << "one reason: " << r.errors;
            EXPECT_EQ(files_in(d.path), std::set<std::string>{c.name}) << "nothing left behind";
        }
    }
}

TEST(PhotoFiles, ABatchRunOfATargaLoadsNoPhotoLibrary)
{
    ScratchDirectory d;
    write_file(d.path / "pic.tga", targa_of(photo_pattern(40, 30)));
    write_file(d.path / "pic.jpg", encode_jpeg(photo_pattern(40, 30), {}));
    PavoProcess targa = run_pavo(d.path, {"pic.tga", "M9", "F3"}, {"LD_DEBUG=libs"});
    EXPECT_EQ(targa.status, 0);
    for (const char* library : {"libjpeg", "libpng", "libwebp", "libheif", "liblcms2"})
        EXPECT_EQ(targa.errors.find(library), std::string::npos) << library;
    PavoProcess jpeg = run_pavo(d.path, {"pic.jpg", "M9", "F3"}, {"LD_DEBUG=libs"});
    EXPECT_NE(jpeg.errors.find("libjpeg"), std::string::npos) << "the photo's library is loaded when it is opened";
    EXPECT_EQ(jpeg.errors.find("libheif"), std::string::npos);
}
