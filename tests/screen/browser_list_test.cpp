// The picture list: what it lists and in which order, how it is drawn,
// scrolled, refreshed after the shell, and what choosing an entry does.
#include "browser_fixture.h"

#include "input/picture_name.h"
#include "input/picture_reader.h"
#include "core/settings.h"
#include "platform/speaker.h"
#include "platform/winlib.h"
#include "core/mouse_calls.h"
#include "screen/output_name.h"
#include "screen/picture_browser.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Copies the names of the first dir_size entries in list order, so one comparison checks both what
// is listed and its order.
std::vector<std::string> listed()
{
    std::vector<std::string> names;
    for (int i = 0; i < picture_list.dir_size; ++i) names.push_back(picture_list.dir_entry[size_t(i)].fname);
    return names;
}

// The number is padded to three digits so that name order is also number order: 7 gives P007.TGA,
// which sorts before P010.TGA.
std::string numbered(int i, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "P%03d%s", i, extension);
    return name;
}

struct ListTest : BrowserTest {
    // 120 pictures P000.TGA .. P119.TGA in C:\MANY\.
    void many_pictures()
    {
        // The contents are no picture, yet the files are listed: building the list goes by name,
        // and only choosing an entry reads the file.
        for (int i = 0; i < 120; ++i) write_file("MANY/" + numbered(i, ".TGA"), "x");
        std::strcpy(settings.picture_path, "C:\\MANY\\");
    }
};

TEST_F(ListTest, ListsTheFourKindsInPatternOrderAndTheDirectorysOrder)
{
    // Names are written out of order within their kinds, and NOTE.TXT and PIC.GIF match none of
    // the listed kinds.
    for (const char* name : {"B.VST", "A.VST", "Z.BPX", "M.WIN", "Y.TGA", "C.TGA", "K.PIX", "NOTE.TXT", "PIC.GIF"})
        write_file(name, "x");
    // A directory whose name ends like a picture's must stay out of the list.
    std::filesystem::create_directory(host("C/DIR.TGA"));
    // Host names that are no DOS names appear under their 8.3 aliases.
    write_file("holiday picture.tga", "x");
    write_file("small.tga", "x");
    build_picture_list();
    // The kinds come as PIX, TGA, WIN, BPX, VST, and names are sorted within each kind. The long
    // host name shows as its alias HOLIDA~1.TGA, and small.tga in capitals.
    EXPECT_EQ(listed(), (std::vector<std::string>{"K.PIX", "C.TGA", "HOLIDA~1.TGA", "SMALL.TGA", "Y.TGA", "M.WIN",
                                                  "Z.BPX", "A.VST", "B.VST"}));
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_EQ(picture_list.dir_top, 0);
}

TEST_F(ListTest, KeepsTheFirstHundredOfAFullDirectory)
{
    many_pictures();
    // Written last but listed first, because PIX is the first kind searched. It takes one of the
    // hundred places, which leaves 99 for the TGA files: P000 to P098.
    write_file("MANY/LAST.PIX", "x");
    build_picture_list();
    ASSERT_EQ(picture_list.dir_size, 100);
    EXPECT_EQ(listed().front(), "LAST.PIX");
    EXPECT_EQ(listed()[1], "P000.TGA");
    EXPECT_EQ(listed().back(), "P098.TGA");
}

TEST_F(ListTest, RebuildFindsTheSelectedNameAgain)
{
    for (const char* name : {"A.TGA", "B.TGA", "C.TGA"}) write_file(name, "x");
    // Only the name is set here; the build has to work out the index from it, which is 1 for the
    // second of three names.
    std::strcpy(picture_list.selected_name, "B.TGA");
    build_picture_list();
    EXPECT_EQ(picture_list.dir_selected, 1);
    std::strcpy(picture_list.selected_name, "GONE.TGA");
    build_picture_list();
    EXPECT_EQ(picture_list.dir_selected, -1);
}

TEST_F(ListTest, DrawsNineRowsWithTheSelectedEntryHighlighted)
{
    many_pictures();
    build_picture_list();
    // Set by hand beyond 91, where scrolling stops, so that rows 8 to 12 show entries 95 to 99 and
    // rows 13 to 16 have no entry and must come out blank.
    picture_list.dir_top = 95;
    picture_list.dir_selected = 97;
    draw_picture_list();
    for (int r = 0; r < 9; ++r) {
        SCOPED_TRACE(r);
        int index = 95 + r;
        std::string name = index < 100 ? numbered(index, ".TGA") : "";
        EXPECT_EQ(cells(8 + r, 6, 14), name + std::string(14 - name.size(), ' '));
        if (index == 97) {
            // The highlight covers the name alone. Entry 97 is on row 10: its eight characters in
            // columns 6 to 13 are black on light grey, and columns 14 to 19 keep the list's white
            // on black.
            EXPECT_TRUE(coloured(8 + r, 6, int(name.size()), BLACK, LIGHTGREY));
            EXPECT_TRUE(coloured(8 + r, 6 + int(name.size()), 14 - int(name.size()), WHITE, BLACK));
        } else {
            EXPECT_TRUE(coloured(8 + r, 6, 14, WHITE, BLACK));
        }
    }
}

TEST_F(ListTest, ScrollCellsStopAtTheEnds)
{
    boot("", false);
    many_pictures();
    build_picture_list();
    scroll_list_up();
    EXPECT_EQ(picture_list.dir_top, 0);
    scroll_list_down();
    EXPECT_EQ(picture_list.dir_top, 1) << "without a mouse one step a click";
    EXPECT_EQ(cells(8, 6, 8), "P001.TGA");
    // 91 is 100 entries less the 9 rows, the top at which entries 91 to 99 fill the list exactly.
    picture_list.dir_top = 91;
    scroll_list_down();
    EXPECT_EQ(picture_list.dir_top, 91) << "the last entry stays on the last row";
    // A short list does not scroll.
    std::strcpy(settings.picture_path, "C:\\");
    for (const char* name : {"A.TGA", "B.TGA"}) write_file(name, "x");
    build_picture_list();
    scroll_list_down();
    EXPECT_EQ(picture_list.dir_top, 0);
}

TEST_F(ListTest, HeldButtonScrollsUntilItComesUp)
{
    // Down held for a tick: the list runs to its end and stops there.
    boot("press\nwait 1\nrelease\nwait 1\npress\nwait 1\nrelease");
    many_pictures();
    build_picture_list();
    scroll_list_down();
    EXPECT_EQ(picture_list.dir_top, 91);
    EXPECT_EQ(cells(16, 6, 8), "P099.TGA");
    // Mouse function 3 returns the button state in BX, with bit 0 for the left button.
    EXPECT_FALSE(mouse_function(3).bx & 1) << "the loop ended with the release";
    // The script presses at tick 0, releases at 1, presses at 2 and releases at 3. The first loop
    // ended at tick 1, so one more tick brings the second press.
    win_wait_ticks(1);   // the second press
    scroll_list_up();
    EXPECT_EQ(picture_list.dir_top, 0);
    EXPECT_EQ(cells(8, 6, 8), "P000.TGA");

    // A click (down and up at once) is one step.
    boot("click");
    many_pictures();
    build_picture_list();
    // Lets the script's click, down and up, pass before the call, so that the scroll finds no held
    // button to repeat for.
    win_wait_ticks(1);
    scroll_list_down();
    EXPECT_EQ(picture_list.dir_top, 1);
}

TEST_F(ListTest, RefreshKeepsOrderAndSelectionAndAddsNewPictures)
{
    for (const char* name : {"D.TGA", "B.TGA", "A.TGA", "OLD.VST"}) write_file(name, "x");
    // These make the list longer than its nine rows; otherwise the selected picture could not be
    // moved to the top row.
    for (int i = 0; i < 8; ++i) write_file(numbered(i, ".WIN"), "x");
    build_picture_list();
    std::strcpy(picture_list.selected_name, "B.TGA");
    picture_list.dir_selected = 1;
    // Meanwhile, in the shell: one picture gone, new ones of every kind.
    std::filesystem::remove(host("C/D.TGA"));
    for (const char* name : {"C.TGA", "N.PIX", "N.WIN", "N.BPX", "N.VST"}) write_file(name, "x");
    // Entries that still exist keep their places and new ones go to the end, unlike a rebuild,
    // which would put N.PIX first. The expected list adds new PIX, TGA and WIN names in that
    // order; N.BPX and N.VST are not in it.
    refresh_picture_list();
    std::vector<std::string> expected = {"A.TGA", "B.TGA"};
    for (int i = 0; i < 8; ++i) expected.push_back(numbered(i, ".WIN"));
    expected.push_back("OLD.VST");
    for (const char* name : {"N.PIX", "C.TGA", "N.WIN"}) expected.push_back(name);
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(picture_list.dir_selected, 1);
    // The 14 entries allow a top of up to 5, so entry 1 can head the list.
    EXPECT_EQ(picture_list.dir_top, 1) << "the selected picture heads the list";
    EXPECT_STREQ(picture_list.selected_name, "B.TGA");

    // The selected picture deleted: nothing selected, the list from its top.
    std::filesystem::remove(host("C/B.TGA"));
    refresh_picture_list();
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_EQ(picture_list.dir_top, 0);
    EXPECT_STREQ(picture_list.selected_name, "");
}

TEST_F(ListTest, RefreshOfAShortListStartsAtTheTop)
{
    for (const char* name : {"A.TGA", "B.TGA", "C.TGA"}) write_file(name, "x");
    build_picture_list();
    std::strcpy(picture_list.selected_name, "C.TGA");
    refresh_picture_list();
    // Three entries fit in nine rows, so the top stays 0 even with entry 2 selected.
    EXPECT_EQ(picture_list.dir_selected, 2);
    EXPECT_EQ(picture_list.dir_top, 0);
}

TEST_F(ListTest, RefreshKeepsTheFirstHundred)
{
    many_pictures();
    build_picture_list();
    write_file("MANY/NEW.PIX", "x");
    // Frees one of the hundred places. The 99 entries left move up, and NEW.PIX takes the last
    // place ahead of P100.TGA, which is also on the disk, because PIX is searched before TGA.
    std::filesystem::remove(host("C/MANY/P010.TGA"));
    refresh_picture_list();
    ASSERT_EQ(picture_list.dir_size, 100);
    EXPECT_EQ(listed()[10], "P011.TGA");
    EXPECT_EQ(listed()[98], "P099.TGA");
    EXPECT_EQ(listed()[99], "NEW.PIX");
}

// The preparation is a method of its own so that a test which boots again with a script can repeat
// it after that boot.
struct SelectTest : BrowserTest {
    void SetUp() override
    {
        // Must come first: prepare() writes below the root directory that the base class sets up.
        BrowserTest::SetUp();
        prepare();
    }
    // C:\PICS\ with two pictures, listed; output to C:\OUT\ as PCX.
    void prepare()
    {
        std::filesystem::create_directories(host("C/OUT"));
        std::filesystem::create_directories(host("C/OUT"));
        std::filesystem::create_directory(host("C/PICS"));
        // Real pictures are needed here, since choosing an entry loads it.
        write_targa("PICS/PICTURE.TGA");
        write_targa("PICS/SECOND.TGA");
        std::strcpy(settings.picture_path, "C:\\PICS\\");
        std::strcpy(settings.target_path, "C:\\OUT\\");
        settings.output_type = OutputType::PCX;
        build_picture_list();
        draw_picture_list();
    }
};

TEST_F(SelectTest, ChoosingAnEntryLoadsItAndProposesTheOutputName)
{
    // Both flags are set beforehand so that the checks below show the choice clearing them.
    run_state.crop_on = TRUE_FLAG;
    run_state.preview_mode = TRUE_FLAG;
    // The argument is a screen row, not an index: row 8 is the list's first row, so with the top
    // at 0 it means entry 0.
    select_listed_picture(8);
    EXPECT_EQ(picture_list.dir_selected, 0);
    EXPECT_STREQ(picture_list.selected_name, "PICTURE.TGA");
    EXPECT_STREQ(picture_name(), "C:\\PICS\\PICTURE.TGA");
    EXPECT_TRUE(run_state.output_name_valid);
    EXPECT_EQ(run_state.crop_on, 0);
    EXPECT_EQ(run_state.preview_mode, 0);
    EXPECT_EQ(cells(22, 50, 8), "CROP OFF");
    EXPECT_STREQ(current_output_name(), "C:\\OUT\\PICTURE.PCX");
    EXPECT_EQ(cells(23, 1, 45), std::string("C:\\OUT\\PICTURE.PCX") + std::string(45 - 18, ' '));
    EXPECT_TRUE(coloured(8, 6, 11, BLACK, LIGHTGREY));
    EXPECT_TRUE(coloured(9, 6, 10, WHITE, BLACK));
    EXPECT_TRUE(speaker_history().empty()) << "no warning for a new output file";
}

// The list's selection tells the reader whether a picture is chosen: it
// opens none while nothing is selected.
TEST_F(SelectTest, TheReaderOpensOnlyWhileTheListHasAPictureSelected)
{
    select_listed_picture(8);
    static ColourMap map{};
    EXPECT_EQ(picture_open(picture_name(), map), 0);
    // The name and the file are unchanged; only the selection is gone, and that alone makes the
    // open return -1.
    select_picture(-1);
    EXPECT_EQ(picture_open(picture_name(), map), -1);
    select_picture(1);
    EXPECT_EQ(picture_open("C:\\PICS\\SECOND.TGA", map), 0);
    picture_close();
}

TEST_F(SelectTest, ARowBelowTheLastEntryOnlyRedrawsTheList)
{
    select_listed_picture(8);
    // Row 10 would be entry 2, but the list has only entries 0 and 1, so the earlier choice
    // stands.
    select_listed_picture(10);
    EXPECT_EQ(picture_list.dir_selected, 0);
    EXPECT_STREQ(picture_name(), "C:\\PICS\\PICTURE.TGA");
}

TEST_F(SelectTest, ADotInTheOutputDirectoryStaysInTheProposedName)
{
    std::filesystem::create_directory(host("C/V1.0"));
    std::strcpy(settings.target_path, "C:\\V1.0\\");
    select_listed_picture(9);
    // The name expected for this directory is SECOND without .PCX after it.
    EXPECT_STREQ(current_output_name(), "C:\\V1.0\\SECOND");
}

TEST_F(SelectTest, AnExistingOutputFileIsCautionedAndAccepted)
{
    boot("wait 10\ndump text @/caution.txt\nwait 30\ndump text @/after.txt");
    prepare();
    // Has exactly the name that row 9 will propose, and is written after prepare() has made the
    // OUT directory.
    write_file("OUT/SECOND.PCX", "old");
    select_listed_picture(9);
    // The dumps are due at ticks 10 and 40, so this wait must run past 40 for both files to exist.
    win_wait_ticks(50);
    EXPECT_TRUE(run_state.output_name_valid);
    ScreenDump during = dump("caution");
    EXPECT_EQ(during.text(23, 1, 45), "CAUTION: File exists and will be overwritten ");
    for (int c = 1; c <= 45; ++c) ASSERT_TRUE(during.fg_at(23, c) == WHITE && during.bg_at(23, c) == RED) << c;
    ScreenDump after = dump("after");
    EXPECT_EQ(after.text(23, 1, 18), "C:\\OUT\\SECOND.PCX ");
    for (int c = 1; c <= 45; ++c) ASSERT_TRUE(after.fg_at(23, c) == BLACK && after.bg_at(23, c) == LIGHTGREY) << c;
}

TEST_F(SelectTest, APictureDeletedAfterListingGivesTheUnreadableWindow)
{
    boot("wait 10\ndump text @/window.txt\nwait 60\ndump text @/after.txt");
    prepare();
    // Removed after prepare() has built the list, so the entry is still there to be chosen but its
    // file cannot be opened.
    std::filesystem::remove(host("C/PICS/SECOND.TGA"));
    select_listed_picture(9);
    win_wait_ticks(80);
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_FALSE(run_state.output_name_valid);
    EXPECT_STREQ(current_output_name(), "C:\\OUT\\") << "nothing selected: the output directory alone";
    ScreenDump window = dump("window");
    // A 3 x 68 window at (12, 5) in black on light grey, with its border.
    EXPECT_EQ(window.text(13, 25, 29), "Unable to read file .........");
    // The inside covers rows 12 to 14 and columns 5 to 72; the border adds one cell on each side,
    // giving rows 11 to 15 and columns 4 to 73.
    for (int r = 11; r <= 15; ++r)
        for (int c = 4; c <= 73; ++c) ASSERT_TRUE(window.fg_at(r, c) == BLACK && window.bg_at(r, c) == LIGHTGREY) << r << "," << c;
    EXPECT_EQ(window.at(11, 4), "┌");
    EXPECT_EQ(window.at(15, 73), "┘");
    // Removed, the window gives back what it covered: the list rows under it.
    ScreenDump after = dump("after");
    // Row 12 is the list's fifth row, empty with two entries, so it must return to blanks in the
    // list's own colours.
    EXPECT_EQ(after.text(12, 6, 14), "              ");
    EXPECT_EQ(after.fg_at(12, 6), WHITE);
    EXPECT_EQ(after.bg_at(12, 6), BLACK);
    EXPECT_EQ(after.text(9, 6, 10), "SECOND.TGA");
    EXPECT_EQ(after.fg_at(9, 6), WHITE) << "no longer selected";
    EXPECT_EQ(after.bg_at(13, 40), BLUE);
    const std::vector<Tone>& tones = speaker_history();
    // The failure sounds two tones, the first at 400 Hz, where choosing a readable picture with a
    // new output name sounds none.
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hertz, 400u);
}

}  // namespace
