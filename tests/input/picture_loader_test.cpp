// Loading a picture: the choice between the board and the file, the preview
// question and the reduced copy on the board, and the state every load
// leaves behind.
#include "input_fixture.h"

#include "input/picture_name.h"
#include "board/board_library.h"
#include "board/board_loader.h"
#include "board/card_check.h"
#include "convert/converter.h"
#include "convert/source_pixels.h"
#include "convert/views.h"
#include "core/settings.h"
#include "input/picture_loader.h"
#include "input/picture_reader.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/board_tool_buttons.h"

namespace {

// Each test writes a picture file, loads it, and then checks the return value together with the
// run state and rectangles the load set. With a card, a picture goes to the board or brings up the
// preview question; without one it is read from its file.
struct LoaderTest : InputTest {
    void SetUp() override
    {
        InputTest::SetUp();
        // Set after the base setup. Tests of the route without a card clear the flag again before
        // they load.
        run_state.card_present = TRUE_FLAG;
    }
    // A 16-bit picture of the size, written as PIC.TGA.
    TestPicture write_picture(int width, int height, uint8_t type = 2, uint8_t depth = 16)
    {
        // The returned picture is the reference: at(x, y) gives the expected pixel with its tag in
        // the top byte, so comparisons with bare 16-bit words mask the tag off first.
        TestPicture p = make_picture({"picture", type, depth, 0}, width, height, false);
        write_file("PIC.TGA", p.file());
        return p;
    }
};

// The last column and row are inclusive, so the frame is 512 columns by 486 rows.
const ViewRect FRAME = {0, 0, 511, 485};

TEST_F(LoaderTest, WithoutACardABigPictureIsReadFromItsFileWithoutAQuestion)
{
    run_state.card_present = 0;
    TestPicture p = write_picture(640, 480, 3, 8);
    // The key is pushed before the load so that a question would take it from the queue, and the
    // peek after the load would no longer find it. The flush keeps it from answering anything
    // later.
    ASSERT_TRUE(win_key_push('Y'));
    EXPECT_EQ(load_picture("PIC.TGA"), 0);
    EXPECT_EQ(win_key_peek(), 'Y') << "nothing was asked";
    win_key_flush();
    EXPECT_EQ(run_state.board_active, 0);
    EXPECT_EQ(run_state.preview_mode, 0);
    EXPECT_STREQ(picture_name(), "PIC.TGA");
    EXPECT_EQ(source_window, (ViewRect{0, 0, 639, 479}));
    EXPECT_EQ(view_scale, 1.0);
    EXPECT_EQ(picture_pixel(600, 470), p.at(600, 470));
}

TEST_F(LoaderTest, APictureThatFitsTheFrameGoesIntoTheBoard)
{
    write_picture(512, 486);
    // The picture covers the whole frame, so a non-zero fill makes any pixel the load failed to
    // write differ from the reference.
    board_clear(0x1234);
    EXPECT_EQ(load_picture("PIC.TGA"), 0);
    EXPECT_NE(run_state.board_active, 0);
    EXPECT_EQ(run_state.preview_mode, 0);
    EXPECT_EQ(source_window, (ViewRect{0, 0, 511, 485}));
    EXPECT_EQ(view_rect, FRAME);
    // The frame holds what the board loader puts there, read as the source.
    std::vector<uint16_t> loaded;
    // The samples are taken now because the board is cleared and loaded again below. Both loops
    // must step alike, since the second walks this list by a running index.
    for (int16_t y = 0; y <= 485; y += 5)
        for (int16_t x = 1; x < 511; x += 3) loaded.push_back(source_pixel(x, y));
    board_clear(0);
    ASSERT_EQ(board_load_picture("PIC.TGA"), 0);
    size_t i = 0, coloured = 0;
    for (int16_t y = 0; y <= 485; y += 5)
        for (int16_t x = 1; x < 511; x += 3) {
            // Read as a source, a board word comes without its top bit, so the direct board read
            // is masked to 15 bits before the comparison.
            ASSERT_EQ(loaded[i++], board_read_pixel(x, y) & 0x7FFF) << x << ", " << y;
            coloured += board_read_pixel(x, y) != 0;
        }
    // More than half of the samples must be non-zero, or two blank boards would pass as equal.
    EXPECT_GT(coloured, i / 2);
    // A picture in the board is not read from its file.
    EXPECT_EQ(picture_reader.picture_file_open, 0);
}

TEST_F(LoaderTest, APictureOneBeyondTheFrameBringsTheQuestion)
{
    // Each size passes one limit by one and meets the other exactly, so both the width and the
    // height test are exercised.
    for (auto [width, height] : {std::pair{513, 486}, std::pair{512, 487}}) {
        SCOPED_TRACE(width);
        write_picture(width, height);
        ASSERT_TRUE(win_key_push('q'));
        EXPECT_EQ(load_picture("PIC.TGA"), -3);
        EXPECT_EQ(win_key_waiting(), false) << "the answer was read";
        // Quitting leaves the board as the source whenever there is a card.
        EXPECT_EQ(run_state.board_active, run_state.card_present);
    }
}

TEST_F(LoaderTest, TheQuestionStandsInItsWindowUntilAKeyAnswersIt)
{
    boot_with_script("wait 5\ndump text " + (dir / "ASK.TXT").string() + "\nkey x\n");
    run_state.card_present = TRUE_FLAG;
    run_state.board_active = TRUE_FLAG;
    // An unusual position, so that the check below can tell a restored cursor from one left behind
    // by the window.
    win_set_cursor(3, 4);
    EXPECT_EQ(ask_preview(), 0);
    // The interior starts at row 10, column 8; the text at its row 1, column 1.
    const std::string question = "File too big to display directly - Use Preview Mode (Y/N/Q):";
    // Dumped rows count from 0: interior row 10 plus 1 is row 11, and column 8 plus 1 is column 9.
    EXPECT_EQ(dumped_row("ASK.TXT", 11).substr(9, question.size()), question);
    EXPECT_EQ(dumped_row("ASK.TXT", 11).substr(7, 2), "# ") << "the border, then the window's column 0";
    EXPECT_EQ(win_read_cell(11, 9).character, ' ') << "the window is gone";
    int row = 0, column = 0;
    win_get_cursor(row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
    // The answers.
    for (auto [key, answer] : {std::pair{'y', -1}, std::pair{'Y', -1}, std::pair{'q', -3}, std::pair{'Q', -3},
                               std::pair{'n', 0}, std::pair{' ', 0}}) {
        // The key waits before the call, so no script is needed here. Y and Q count in either
        // case; the other keys tried mean no.
        ASSERT_TRUE(win_key_push(key));
        EXPECT_EQ(ask_preview(), answer) << key;
    }
}

TEST_F(LoaderTest, AnsweringNoReadsTheFileWithoutAPreview)
{
    TestPicture p = write_picture(600, 300);
    ASSERT_TRUE(win_key_push('n'));
    EXPECT_EQ(load_picture("PIC.TGA"), 0);
    EXPECT_EQ(run_state.board_active, 0);
    EXPECT_EQ(run_state.preview_mode, 0);
    // Read from the file, the word keeps its top bit, so the mask removes just the tag; the board
    // tests mask with 0x7FFF.
    EXPECT_EQ(source_pixel(599, 299), p.at(599, 299) & 0xFFFF);
}

TEST_F(LoaderTest, AnsweringYesCopiesTheReducedPictureOntoTheBoard)
{
    TestPicture p = write_picture(640, 480);
    ASSERT_TRUE(win_key_push('Y'));
    EXPECT_EQ(load_picture("PIC.TGA"), 0);
    // The board holds a reduced copy, so the file stays the source of the pixels while preview
    // mode is on.
    EXPECT_EQ(run_state.board_active, 0);
    EXPECT_NE(run_state.preview_mode, 0);
    EXPECT_DOUBLE_EQ(view_scale, 639.0 / 511.0);
    EXPECT_EQ(view_rect.last_column, 511);
    // 479 picture rows divided by the scale of about 1.2505 give 383.05, hence row 383.
    EXPECT_EQ(view_rect.last_row, 383);
    // Each board pixel holds the picture pixel the view mapping leads to.
    int copied = 0;
    for (int16_t y = 0; y <= 485; y += 7) {
        int16_t py = source_y(y);
        for (int16_t x = 0; x < 511; x += 5) {
            int16_t px = source_x(x);
            uint16_t on_board = board_read_pixel(x, y);
            // The picture's last row, 479, and last column, 639, count as beyond it here. Board
            // row 385 maps to about 481 and must be clear, while row 378 maps to about 472 and is
            // compared.
            if (py > 478 || px > 638) {
                EXPECT_EQ(on_board, 0) << "beyond the picture the board stays clear: " << x << ", " << y;
                continue;
            }
            ASSERT_EQ(on_board, p.at(px, py) & 0x7FFF) << x << ", " << y;
            ++copied;
        }
    }
    // Guards against a mapping that skips nearly everything: 55 sampled rows of 103 columns lie
    // inside the picture, 5,665 pixels.
    EXPECT_GT(copied, 4000);
    EXPECT_EQ(board_read_pixel(511, 100), 0) << "the last column is not copied";
}

TEST_F(LoaderTest, ABatchRunLoadsABigPictureWithoutAQuestion)
{
    // No key is pushed, because a batch run must go straight to the file although 700 columns
    // exceed the frame.
    run_state.batch_mode = TRUE_FLAG;
    write_picture(700, 200);
    EXPECT_EQ(load_picture("PIC.TGA"), 0);
    EXPECT_EQ(run_state.board_active, 0);
    EXPECT_EQ(run_state.preview_mode, 0);
}

TEST_F(LoaderTest, UnreadablePicturesRestoreTheCardAndTheFrame)
{
    // Four ways to fail: a missing file, an image type the header read does not know, a height of
    // 65535, and a name that needs NAMELENGTH + 1 bytes with its terminator.
    TargaHeader four{};
    four.image_type = 4;
    write_file("FOUR.TGA", targa_file(four, {}, {}, {}));
    TargaHeader tall{};
    tall.image_type = 3;
    tall.pixel_depth = 8;
    tall.width = 4;
    tall.height = 65535;
    write_file("TALL.TGA", targa_file(tall, {}, {}, Bytes(40, 1)));
    std::string long_name(NAMELENGTH, 'A');
    for (const char* name : {"NOSUCH.TGA", "FOUR.TGA", "TALL.TGA", long_name.c_str()}) {
        SCOPED_TRACE(name);
        for (int16_t card : {int16_t(0), TRUE_FLAG}) {
            run_state.card_present = card;
            // A junk window, so that finding FRAME afterwards proves the failed load reset it.
            source_window = {1, 2, 3, 4};
            EXPECT_EQ(load_picture(name), -1);
            EXPECT_EQ(run_state.board_active, card);
            EXPECT_EQ(source_window, FRAME);
        }
    }
}

// The board takes 16-bit pixels as they are stored; any other picture that
// fits the frame reaches it through the file reader, as the colour words a
// conversion from the file would read.
TEST_F(LoaderTest, PicturesOtherThan16BitReachTheBoardThroughTheReader)
{
    for (PictureKind kind : {PictureKind{"grey", 3, 8, 0}, PictureKind{"true colour 24", 2, 24, 0},
                             PictureKind{"run-length true colour 32", 10, 32, 0}, PictureKind{"mapped", 1, 8, 24}}) {
        SCOPED_TRACE(kind.name);
        const TestPicture p = make_picture(kind, 100, 60, false);
        write_file("PIC.TGA", p.file());
        // The fill is non-zero, so the zero expected just right of the picture shows that the load
        // itself cleared the board.
        board_clear(0x1234);
        ASSERT_EQ(load_picture("PIC.TGA"), 0);
        EXPECT_NE(run_state.board_active, 0);
        for (int16_t y = 0; y < 60; ++y)
            for (int16_t x = 0; x < 100; ++x)
                ASSERT_EQ(source_pixel(x, y), source_colour_word(p.at(x, y)) & 0x7FFF) << x << ", " << y;
        // Outside the picture the board is as its clear left it; the file is released.
        EXPECT_EQ(board_read_pixel(100, 0), 0);
        EXPECT_EQ(picture_reader.picture_file_open, 0);
        EXPECT_EQ(picture_reader.picture_handle, -1);
    }
}

TEST_F(LoaderTest, ABoardLoadFailureIsReportedAtOnce)
{
    // Type 1 with 16-bit indices passes the inspection but not the reader.
    write_picture(100, 100, 1, 16);
    // Crop serves as a marker: the common end switches it off, so finding it still on proves the
    // early return. The reader's own status for this file is -2, but the board route reports -1.
    run_state.crop_on = TRUE_FLAG;
    EXPECT_EQ(load_picture_on_screen("PIC.TGA"), -1);
    EXPECT_NE(run_state.crop_on, 0) << "the common end did not run";
}

TEST_F(LoaderTest, EveryLoadSwitchesCropAndSpotMeterOff)
{
    run_state.card_present = 0;
    write_picture(40, 30);
    run_state.crop_on = TRUE_FLAG;
    run_state.spot_meter_on = TRUE_FLAG;
    // Both markers start at another value, so the load has to write OUTLINE_NOT_DRAWN itself.
    crop_outline.marker = 0;
    spot_outline.marker = 0;
    EXPECT_EQ(load_picture_on_screen("PIC.TGA"), 0);
    EXPECT_EQ(run_state.crop_on, 0);
    EXPECT_EQ(run_state.spot_meter_on, 0);
    EXPECT_EQ(crop_outline.marker, OUTLINE_NOT_DRAWN);
    EXPECT_EQ(spot_outline.marker, OUTLINE_NOT_DRAWN);
    EXPECT_EQ(zoom_rect, view_rect);
    EXPECT_EQ(meter_rect, view_rect);
    // 40 x 30 pixels with inclusive ends give last column 39 and last row 29.
    EXPECT_EQ(draw_window, (ViewRect{0, 0, 39, 29}));
    // Both buttons show "off".
    const char* crop = "CROP OFF";
    const char* meter = "SPOT METER OFF";
    for (int i = 0; crop[i]; ++i) EXPECT_EQ(win_read_cell(22, 50 + i).character, crop[i]);
    for (int i = 0; meter[i]; ++i) EXPECT_EQ(win_read_cell(20, 64 + i).character, meter[i]);
}

TEST_F(LoaderTest, ClicksMadeBeforeTheLoadEndedAreDiscarded)
{
    run_state.card_present = 0;
    run_state.mouse_present = TRUE_FLAG;
    write_picture(40, 30);
    Regs reset;
    int86(0x33, reset);
    mouse_host_button(MOUSE_LEFT, true);
    mouse_host_button(MOUSE_LEFT, false);
    // Sampled after the driver reset, which changes the counter itself.
    int shown = mouse_state().show_counter;
    EXPECT_EQ(load_picture_on_screen("PIC.TGA"), 0);
    Regs count;
    // Mouse function 5 returns in BX the presses of a button since it was last asked, so zero
    // means the load has already consumed the click made above.
    count.ax = 5;
    int86(0x33, count);
    EXPECT_EQ(count.bx, 0);
    EXPECT_EQ(mouse_state().show_counter, shown) << "hidden during the load, shown again after it";
}

TEST_F(LoaderTest, AFileReaderFailureIsReturnedAfterTheCommonEnd)
{
    run_state.card_present = 0;
    // Type 32 passes the header read but not the reader's validation.
    TargaHeader h{};
    h.image_type = 32;
    h.width = 10;
    h.height = 10;
    write_file("PIC.TGA", targa_file(h, {}, {}, {}));
    // The counterpart of the board failure: on the file route the common end still runs, switching
    // crop off, and the reader's -2 is passed on unchanged.
    run_state.crop_on = TRUE_FLAG;
    EXPECT_EQ(load_picture_on_screen("PIC.TGA"), -2);
    EXPECT_EQ(run_state.crop_on, 0);
}

}  // namespace
