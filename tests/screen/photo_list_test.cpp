// Photos on the control screen: listed after the TARGA pictures under their
// DOS names, picked from the list or typed into the name field, converted
// with GO and saved to the GIF a batch run writes of them.
#include "photo_fixtures.h"
#include "pavo_process.h"
#include "screen_run.h"

namespace {

std::string click_cell(int row, int column, int wait = 40)
{
    return "click " + cell_position(row, column) + "\nwait " + std::to_string(wait) + "\n";
}

}  // namespace

using PhotoList = ScreenRun;

TEST_F(PhotoList, PhotosAreListedAfterTheTargaPicturesAndAListedJpegSavesTheBatchGif)
{
    write_targa("PIC.TGA", 40, 30);
    const std::string jpeg = encode_jpeg(photo_pattern(160, 120), {});
    write_file(drive_c("holiday.jpg"), jpeg);
    write_file(drive_c("photo.jpeg"), encode_jpeg(photo_pattern(50, 40), {}));
    write_file(drive_c("beach.webp"), encode_webp(photo_pattern(30, 20), true));
    write_file(drive_c("notes.txt"), "not a picture");
    const std::string output_gif = click_cell(13, 30) + click_cell(13, 30);   // PIK, PCX, GIF
    const std::string script = "wait 60\ndump text @/list.txt\n" + click_cell(9, 7) + output_gif + click_cell(11, 72) /* Super VGA 800x600, M10 */ +
                               click_cell(22, 70, 400) + "key S\nwait 100\n" + "dump text @/saved.txt\n" +
                               // The typed name of a photo the list shows already.
                               click_cell(19, 7) + "type \"BEACH~1.WEB\"\nkey Enter\nwait 60\ndump text @/typed.txt\n" +
                               click_cell(24, 70, 5);
    PavoRun r = run({"/F"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;

    ScreenDump list = screen("list");
    EXPECT_EQ(list.text(8, 6, 12), "PIC.TGA     ");
    EXPECT_EQ(list.text(9, 6, 12), "HOLIDAY.JPG ");
    EXPECT_EQ(list.text(10, 6, 12), "PHOTO~1.JPE ");
    EXPECT_EQ(list.text(11, 6, 12), "BEACH~1.WEB ");
    EXPECT_EQ(list.text(12, 6, 12), "            ") << "a text file is no picture";

    ASSERT_TRUE(std::filesystem::exists(drive_c("HOLIDAY.gif"))) << "the save of the listed JPEG";
    const std::string saved = read_file(drive_c("HOLIDAY.gif"));

    ScreenDump typed = screen("typed");
    EXPECT_EQ(typed.bg_at(11, 6), 7) << "the typed photo is selected in the list";
    EXPECT_EQ(r.errors, "");

    pavo_test::ScratchDirectory batch;
    pavo_test::write_file(batch.path / "holiday.jpg", jpeg);
    pavo_test::PavoProcess b = pavo_test::run_pavo(batch.path, {"holiday.jpg", "M10", "F3"});
    ASSERT_EQ(b.status, 0) << b.errors;
    EXPECT_TRUE(saved == pavo_test::read_file(batch.path / "holiday.gif")) << "the batch run's GIF";
}
