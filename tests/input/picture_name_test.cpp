// The picture's name: ".TGA" for a name without a dot, one length limit for
// every way in, and the reader opening the name it is given.
#include "input_fixture.h"

#include "core/settings.h"
#include "input/picture_loader.h"
#include "input/picture_name.h"

#include <cstring>
#include <string>

namespace {

TEST(PictureName, TargaExtensionAndLengthLimit)
{
    struct Case {
        std::string name;
        std::string opened;   // empty: refused
    };
    const std::string dotless(63, 'A');                    // 63 + ".TGA" + terminator: 68 bytes
    const std::string dotted = std::string(63, 'B') + ".TG";   // 66 characters
    const Case cases[] = {
        {"PHOTO", "PHOTO.TGA"},
        {"PHOTO.WIN", "PHOTO.WIN"},
        {"C:\\PICS.OLD\\PHOTO", "C:\\PICS.OLD\\PHOTO"},   // a dot anywhere counts
        {"photo.", "photo."},
        {dotless, dotless + ".TGA"},
        {dotless + "A", ""},
        {dotted + "A", dotted + "A"},                      // 67 characters with a dot
        {dotted + "AA", ""},
        {std::string(78, 'C') + ".TGA", ""},
    };
    for (const Case& c : cases) {
        char file[PICTURE_NAME_BUFFER] = "untouched";
        const bool fits = picture_file_name(c.name.c_str(), file);
        EXPECT_EQ(fits, !c.opened.empty()) << c.name;
        EXPECT_EQ(picture_name_fits(c.name.c_str()), fits) << c.name;
        EXPECT_EQ(std::string(file), fits ? c.opened : std::string("untouched")) << c.name;
    }
}

TEST(PictureName, SetKeepsTheNameWhenTheNewOneDoesNotFit)
{
    ASSERT_TRUE(set_picture_name("FIRST.TGA"));
    EXPECT_FALSE(set_picture_name(std::string(64, 'X').c_str()));
    EXPECT_STREQ(picture_name(), "FIRST.TGA");
    ASSERT_TRUE(set_picture_name("SECOND"));
    EXPECT_STREQ(picture_name(), "SECOND");
}

class PictureNameFiles : public InputTest {};

TEST_F(PictureNameFiles, ReaderOpensTheNameItIsGivenAndTheWritersKnowThePicture)
{
    const TestPicture picture = make_picture(PICTURE_KINDS[3], 4, 3, false);
    write_file("HOLIDAY.TGA", picture.file());
    set_picture_name("OTHER.TGA");
    EXPECT_EQ(picture_open("HOLIDAY", colour_map_buffer), 0);
    EXPECT_EQ(picture_pixel(2, 1), picture.at(2, 1));
    EXPECT_EQ(picture_open("MISSING", colour_map_buffer), -1);

    ASSERT_TRUE(set_picture_name("holiday"));
    EXPECT_TRUE(names_picture("HOLIDAY.TGA"));
    EXPECT_TRUE(names_picture("C:\\holiday.tga"));
    EXPECT_FALSE(names_picture("HOLIDAY.GIF"));
}

// A name over the limit is refused by the loader before anything is read,
// as the batch run refuses it ("Can't locate and open picture").
TEST_F(PictureNameFiles, LoaderRefusesANameTheReaderCannotOpen)
{
    const TestPicture picture = make_picture(PICTURE_KINDS[3], 4, 3, false);
    run_state.card_present = 0;   // through the reader, which takes the name
    const std::string name = std::string(8, 'L') + ".TGA";
    write_file(name, picture.file());
    EXPECT_EQ(load_picture(name.c_str()), 0);
    EXPECT_STREQ(picture_name(), name.c_str());
    const std::string too_long = std::string(68, 'M') + ".TGA";   // a host name; its DOS alias would fit
    write_file(too_long, picture.file());
    EXPECT_EQ(load_picture(too_long.c_str()), -1);
    EXPECT_STREQ(picture_name(), name.c_str());
}

}  // namespace
