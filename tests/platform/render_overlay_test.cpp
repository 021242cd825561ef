// What the front ends show over the machine's pictures: the pointer over a
// graphics picture, the board panel's caption, the change test and the
// titles that name the keys of what is on view.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/render_overlay.h"
#include "platform/vision16.h"
#include "platform/winlib.h"

#include <string>

namespace {

// Each byte gets the same value, so a dot that reads otherwise afterwards must have been drawn
// over. The size is three bytes a dot with no padding between rows; the cast comes first so that
// the whole product is worked out in size_t.
RgbImage filled(int w, int h, uint8_t value)
{
    RgbImage image;
    image.width = w;
    image.height = h;
    image.rgb.assign(size_t(w) * h * 3, value);
    return image;
}

// One channel is enough here: the picture is an even grey, and the arrow's outline and inside are
// told apart by 0 and 255.
uint8_t red_at(const RgbImage& image, int x, int y) { return image.pixel(x, y)[0]; }

// The reset has to come first, since it centres the pointer and hides it again (show counter -1).
// The single show then brings the counter to 0, which is visible.
void show_mouse_at(int x, int y)
{
    mouse_function(0);
    mouse_function(4, 0, int16_t(x), int16_t(y));
    mouse_function(1);
}

}  // namespace

TEST(PictureChanged, SeesAChangedDotSizeOrTagAndForgetsOnRequest)
{
    ShownPicture shown;
    RgbImage image = filled(4, 3, 10);
    EXPECT_TRUE(picture_changed(shown, image)) << "nothing drawn yet";
    EXPECT_FALSE(picture_changed(shown, image));
    // Byte 7 is the green of the third dot in the top row (2 * 3 + 1), so a change in one channel
    // of one dot must be noticed.
    image.rgb[7] = 11;
    EXPECT_TRUE(picture_changed(shown, image)) << "one dot";
    EXPECT_TRUE(picture_changed(shown, filled(3, 4, 10))) << "same bytes, other shape";
    EXPECT_TRUE(picture_changed(shown, filled(3, 4, 10), 5)) << "what is drawn around it changed";
    EXPECT_FALSE(picture_changed(shown, filled(3, 4, 10), 5));
    // The same picture and tag gave false just above; only the forgetting makes the next call
    // answer true.
    forget_picture(shown);
    EXPECT_TRUE(picture_changed(shown, filled(3, 4, 10), 5)) << "the screen was cleared";
}

TEST_F(MachineTest, ThePointerIsAnArrowOverGraphicsOnlyWhileTheDriverShowsIt)
{
    bios_set_video_mode(0x13);
    show_mouse_at(160, 100);   // the middle of the mode's 320 x 200 grid
    RgbImage image = filled(320, 200, 100);
    draw_pointer_overlay(image);
    EXPECT_EQ(red_at(image, 160, 100), 0) << "the tip is the outline";
    EXPECT_EQ(red_at(image, 161, 102), 255) << "white inside";
    EXPECT_EQ(red_at(image, 159, 100), 100) << "left of the tip is the picture";
    EXPECT_EQ(red_at(image, 160, 112), 100) << "the arrow is 12 rows";

    RgbImage doubled = filled(640, 400, 100);
    draw_pointer_overlay(doubled, 2);
    // At scale 2 the tip moves to (320, 200) and each arrow dot covers 2 x 2. Offset (3, 5) halves
    // to (1, 2), the white dot tested above.
    EXPECT_EQ(red_at(doubled, 320 + 3, 200 + 5), 255);
    // Offset 23 halves to row 11, the last of the arrow's 12 rows.
    EXPECT_EQ(red_at(doubled, 320, 200 + 23), 0) << "24 rows at scale 2";

    mouse_function(2);
    RgbImage hidden = filled(320, 200, 100);
    draw_pointer_overlay(hidden);
    EXPECT_EQ(red_at(hidden, 160, 100), 100) << "hidden pointer";

    win_set_text_mode(3);
    // Shown again after the hide above, so that the untouched picture is owed to the text mode and
    // not to a hidden pointer.
    mouse_function(1);
    RgbImage text = filled(720, 400, 100);
    draw_pointer_overlay(text);
    EXPECT_EQ(text.rgb, filled(720, 400, 100).rgb) << "the driver draws its own in text modes";
}

TEST(BoardPanel, SaysWhatTheBoardDoesAndEndsWithTheFrontEndsKeys)
{
    MachineConfig absent;
    absent.board_present = false;
    fresh_machine(absent);
    BoardPanel none = board_panel("F12 hides it");
    EXPECT_TRUE(none.picture.rgb.empty());
    ASSERT_EQ(none.caption.size(), 2u);
    EXPECT_EQ(none.caption[0], " VISION 16 monitor: no board");
    EXPECT_EQ(none.caption[1], " F12 hides it");

    fresh_machine();
    BoardPanel held = board_panel("");
    EXPECT_EQ(held.picture.width, VISION16_COLUMNS);
    EXPECT_EQ(held.picture.height, VISION16_VIDEO_LINES);
    // An empty key text adds no line of its own, so the caption ends with the source.
    EXPECT_EQ(held.caption, (std::vector<std::string>{" VISION 16 monitor: frame held", " test signal"}))
        << "with a board, the source its monitor shows";
    port_out8(vision16_port_base(), 0x02);   // live video, as GRAB starts it
    EXPECT_EQ(board_panel_caption("")[0], " VISION 16 monitor: live video - Ins or click takes the frame");
}

TEST_F(MachineTest, TitlesNameTheKeysOfWhatIsOnViewAndShowANoteForAWhile)
{
    win_set_text_mode(3);
    EXPECT_EQ(screen_state(), ScreenState::text);
    EXPECT_NE(screen_title().find("HELP lists the keys"), std::string::npos) << screen_title();
    bios_set_video_mode(0x13);
    EXPECT_EQ(screen_state(), ScreenState::picture);
    EXPECT_EQ(screen_title(), "PAVO - S save, Esc back, F1..F10 colours");
    // The video mode is still 13h, so live video goes before the picture's own keys in the title.
    port_out8(vision16_port_base(), 0x02);
    EXPECT_EQ(screen_title(), "PAVO - GRAB: Ins or click takes the frame");
    port_out8(vision16_port_base(), 0x00);

    screen_note_saved("C:\\SAMPLE.gif");
    const std::string title = screen_title();
    // A search from position 0 backwards can match only at the start. The DOS name is shown as a
    // host path, so the test checks its leading slash and its file name but not the directory
    // between.
    EXPECT_EQ(title.rfind("PAVO - saved /", 0), 0u) << title;
    EXPECT_NE(title.find("SAMPLE.gif"), std::string::npos) << title;
}
