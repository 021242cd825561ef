// A photo opened as the picture reader opens it: the TARGA its open gives
// holds the bytes, the missing rows and the reason of one decoder reading
// the photo in one go (photo_to_targa), whether a JPEG is decoded in two
// parts side by side (a large one) or not, cut short or broken anywhere; a
// later open of the same file takes the picture begun, one of a changed
// file does not.
#include "photo_fixtures.h"
#include "platform/photo.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdio>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int file_of(const std::string& bytes)
{
    const int fd = memfd_create("photo", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    return fd;
}

std::string read_all(int fd)
{
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    std::string bytes(size_t(st.st_size), '\0');
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    return bytes;
}

struct Opened {
    PhotoOpen how = PhotoOpen::refused;
    std::string targa, why, trouble;
    uint32_t rows_missing = 0;
};

// The photo through the open the picture reader uses, read once complete.
Opened open_photo(int source)
{
    Opened o;
    PhotoTargaPointer photo;
    int targa = -1;
    o.how = photo_targa_open(source, "P.JPG", PhotoLimits{}, photo, targa, o.why);
    if (o.how != PhotoOpen::opened) return o;
    photo_targa_complete(*photo);
    o.targa = read_all(targa);
    o.trouble = photo_trouble(*photo);
    o.rows_missing = photo_rows_missing(*photo);
    close(targa);
    return o;
}

JpegOptions jpeg(int h_sampling, int v_sampling, JpegOptions::Kind kind = JpegOptions::rgb)
{
    JpegOptions o;
    o.kind = kind;
    o.h_sampling = h_sampling;
    o.v_sampling = v_sampling;
    return o;
}

JpegOptions with(JpegOptions o, bool progressive, const std::string& exif, int restart_rows)
{
    o.progressive = progressive;
    o.exif = exif;
    o.restart_rows = restart_rows;
    return o;
}

// An RGB profile of wider primaries than sRGB's (Display P3's).
std::vector<uint8_t> wide_profile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> icc(size);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

JpegOptions profiled(JpegOptions o)
{
    o.icc = wide_profile();
    return o;
}

}  // namespace

TEST(PhotoTarga, AJpegGivesTheRowsAndTheReasonOfOneDecoderHoweverItIsDecoded)
{
    struct Case {
        const char* what;
        int width, height;
        JpegOptions options;
    };
    const Case cases[] = {
        {"4:2:0", 320, 240, jpeg(2, 2)},
        {"4:2:2, rows not a whole MCU row", 97, 203, jpeg(2, 1)},
        {"4:4:4", 160, 161, jpeg(1, 1)},
        {"4:4:0", 64, 130, jpeg(1, 2)},
        {"grey", 50, 90, jpeg(1, 1, JpegOptions::grey)},
        {"Adobe CMYK", 40, 72, jpeg(1, 1, JpegOptions::cmyk_inverted)},
        {"restart markers", 120, 150, with(jpeg(2, 2), false, "", 1)},
        {"turned a quarter", 70, 140, with(jpeg(2, 2), false, exif_block(6), 0)},
        {"upside down", 70, 140, with(jpeg(2, 2), false, exif_block(3), 0)},
        {"progressive", 90, 100, with(jpeg(2, 2), true, "", 0)},
        {"one row group", 30, 16, jpeg(2, 2)},
        {"a colour profile", 80, 96, profiled(jpeg(2, 2))},
        {"large enough for a second decoder", 1800, 1200, jpeg(2, 2)},
        {"large, 4:4:4, with a colour profile", 1600, 1280, profiled(jpeg(1, 1))},
    };
    for (const Case& c : cases) {
        const std::string whole = encode_jpeg(photo_pattern(c.width, c.height), c.options);
        // Whole, cut short at several places (the first rows, before and
        // after where the picture is split, just before its end), and with
        // a byte of the entropy-coded data spoilt.
        std::vector<std::pair<std::string, std::string>> files = {{"whole", whole}};
        for (int tenths : {3, 5, 7, 9}) files.emplace_back("cut at " + std::to_string(tenths) + "/10", whole.substr(0, whole.size() * size_t(tenths) / 10));
        for (int tenths : {4, 6, 8}) {
            std::string spoilt = whole;
            spoilt[spoilt.size() * size_t(tenths) / 10] ^= 0x5A;
            files.emplace_back("spoilt at " + std::to_string(tenths) + "/10", spoilt);
        }
        for (const auto& [how, bytes] : files) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            std::vector<uint8_t> one;
            std::string why, trouble;
            const bool made = photo_to_targa(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), PhotoLimits{}, one, why, &trouble);
            const int source = file_of(bytes);
            const Opened o = open_photo(source);
            close(source);
            if (o.how != PhotoOpen::opened) {
                EXPECT_FALSE(made);
                continue;
            }
            if (made) {
                EXPECT_TRUE(std::string(one.begin(), one.end()) == o.targa) << "the TARGAs differ";
            }
            EXPECT_EQ(o.trouble, trouble.empty() ? (made ? "" : "P.JPG: " + why) : "P.JPG: " + trouble);
            if (o.rows_missing > 0) {
                EXPECT_FALSE(o.trouble.empty());
            }
        }
    }
}

TEST(PhotoTarga, ALaterOpenOfTheSameFileTakesThePictureAndOneOfAChangedFileDoesNot)
{
    const std::string path = testing::TempDir() + "photo_targa_test.jpg";
    auto write_file = [&](const RgbPicture& picture) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bytes = encode_jpeg(picture, {});
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    auto opened = [&] {
        const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const Opened o = open_photo(source);
        EXPECT_EQ(o.how, PhotoOpen::opened) << o.why;
        return o.targa;
    };
    write_file(photo_pattern(64, 48));
    const std::string first = opened(), again = opened();
    EXPECT_EQ(first, again);
    // The same size, other pixels, a later modification time.
    RgbPicture other = photo_pattern(64, 48);
    for (uint8_t& v : other.rgb) v = uint8_t(255 - v);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    write_file(other);
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const std::string changed = opened();
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed.size(), first.size());
    // A photo opened and never read: its decoder stops with the run.
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    PhotoTargaPointer photo;
    int targa = -1;
    std::string why;
    ASSERT_EQ(photo_targa_open(source, "P.JPG", PhotoLimits{}, photo, targa, why), PhotoOpen::opened);
    close(targa);
    photo.reset();
    photo_targa_forget_all();
    std::remove(path.c_str());
}
