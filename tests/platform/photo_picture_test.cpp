// Photos on the host side: a still photo as the board's picture source
// (PAVO_VIDEO) shows what its pixels as a TARGA show, and the EXIF reader
// takes only an orientation that is wholly inside its block.
#include "photo_fixtures.h"
#include "platform/photo.h"
#include "platform/photo_decoders.h"
#include "platform/vision16_picture.h"

#include <gtest/gtest.h>

#include <png.h>

namespace {

// Decodes the bytes and returns the picture. A failed decode is recorded with its error text but
// doesn't stop the test, so the caller still gets p as the decoder left it.
Vision16Picture picture_of(const std::string& bytes)
{
    Vision16Picture p;
    std::string error;
    EXPECT_TRUE(vision16_decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p, error)) << error;
    return p;
}

}  // namespace

TEST(PhotoPicture, AStillPhotoIsTheBoardsSourceAsItsPixelsAreAsATarga)
{
    const RgbPicture stored = photo_pattern(45, 33);
    // The samples stay 45 wide and 33 high; only the EXIF block asks for a turn. Orientation 6 is
    // a quarter turn, so the decoded picture must be 33 wide and 45 high.
    PngPicture png{45, 33, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, exif_block(6), {}};
    png.samples.assign(stored.rgb.begin(), stored.rgb.end());
    const Vision16Picture from_photo = picture_of(encode_png(png));
    // The TARGA gets pixels already turned by upright(), so equal pixels show that the photo path
    // applied the orientation itself, and in the same direction.
    const Vision16Picture from_targa = picture_of(targa_of(upright(stored, 6)));
    EXPECT_EQ(from_photo.width, 33);
    EXPECT_EQ(from_photo.height, 45);
    EXPECT_EQ(from_photo.pixels, from_targa.pixels);

    Vision16Picture none;
    std::string error;
    // The 50 bytes kept are also the offset the error must name, so changing one means changing
    // the other.
    const std::string cut = encode_jpeg(stored, {}).substr(0, 50);
    EXPECT_FALSE(vision16_decode_picture(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), none, error));
    EXPECT_NE(error.find("truncated at byte 50"), std::string::npos) << error;
}

TEST(PhotoPicture, TheExifOrientationIsTakenOnlyWhenItIsWhole)
{
    auto orientation = [](const std::string& block) {
        return exif_orientation(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    };
    // The two byte orders carry different values, so a result of 6 or 8 also tells which block was
    // read.
    const std::string little = exif_block(6), big = exif_block(8, true);
    struct Case {
        const char* what;
        std::string block;
        // 1 is the answer for a block with no usable orientation. The directory offset 0xFFFFFFF0
        // lies near the top of 32 bits, where adding to it could wrap round. A count of 65535
        // entries still gives 6, because the real entry comes before the block ends.
        int expected;
    } cases[] = {
        {"little-endian", little, 6},
        {"big-endian", big, 8},
        {"after \"Exif\\0\\0\"", std::string("Exif\0\0", 6) + little, 6},
        {"cut inside the tag", little.substr(0, little.size() - 8), 1},
        {"cut inside the header", little.substr(0, 6), 1},
        {"empty", "", 1},
        {"an orientation of 9", exif_block(9), 1},
        {"an orientation of 0", exif_block(0), 1},
        {"no TIFF byte order", "XX" + little.substr(2), 1},
        {"a directory beyond the block", little.substr(0, 4) + std::string("\xF0\xFF\xFF\xFF", 4) + little.substr(8), 1},
        {"a tag count past the end", little.substr(0, 8) + std::string("\xFF\xFF", 2) + little.substr(10), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(orientation(c.block), c.expected) << c.what;
}

TEST(PhotoPicture, PhotosAreToldByTheirFirstBytes)
{
    struct Case {
        // Heads with zero bytes inside are built with an explicit length, since a plain literal
        // would end at the first zero. RIFF and ftyp alone decide nothing: the four bytes at
        // offset 8 separate WEBP from AVI and heic from mp42.
        std::string head;
        PhotoFormat format;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n....", PhotoFormat::png},
        {"\xFF\xD8\xFF\xE0", PhotoFormat::jpeg},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PhotoFormat::webp},
        {std::string("\0\0\0\x18", 4) + "ftypheic", PhotoFormat::heif},
        {std::string("\0\0\0\x18", 4) + "ftypavif", PhotoFormat::heif},
        {std::string("\0\0\0\x18", 4) + "ftypmp42", PhotoFormat::none},   // a video
        {std::string("RIFF\x10\0\0\0AVI LIST", 16), PhotoFormat::none},
        {std::string(18, '\0'), PhotoFormat::none},                      // a TARGA header
        {"\xFF\xD8", PhotoFormat::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(photo_format(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()), c.format) << c.head;
}
