// The picture path field and the typed-name field: what a typed path or
// name does, each refusal with its message in white on red for 30 ticks,
// and the field cleared or redrawn afterwards.
#include "browser_fixture.h"

#include "input/picture_name.h"
#include "core/settings.h"
#include "platform/speaker.h"
#include "platform/winlib.h"
#include "core/mouse_calls.h"
#include "screen/control_layout.h"
#include "screen/control_loop.h"
#include "screen/output_name.h"
#include "screen/picture_browser.h"

#include <cstring>
#include <vector>

namespace {

// Keys typed after the field's keyboard flush, then Enter; dumps while the
// message stands and after it has gone.
std::string typed_script(const std::string& text, int clear = 0)
{
    // The first dump falls 12 ticks after Enter, within the 30 ticks a message stands; the second
    // comes 40 ticks later, at about tick 52, when it has gone. Tests that read the dumps wait 60
    // ticks after the field returns, so that the script gets to both.
    return typed_into_field(text, clear) + "wait 12\ndump text @/during.txt\nwait 40\ndump text @/after.txt";
}

// Compares colours alone, in a dump taken earlier; the text needs its own check. A length of 0
// gives true.
bool all_cells(const ScreenDump& s, int row, int column, int length, int fg, int bg)
{
    for (int c = column; c < column + length; ++c)
        if (s.fg_at(row, c) != fg || s.bg_at(row, c) != bg) return false;
    return true;
}

struct FieldTest : BrowserTest {
    // Fills in by hand the state that the fields work on. A.TGA and B.TGA are readable and listed;
    // OTHER.DAT is a real picture that the list leaves out, so typing its name has to add it.
    void prepare()
    {
        std::filesystem::create_directories(host("C/PICS"));
        write_targa("PICS/A.TGA");
        write_targa("PICS/B.TGA");
        write_targa("PICS/OTHER.DAT");
        // Listed by its name in spite of its contents, so the failure shows up when the picture is
        // loaded.
        write_file("PICS/BROKEN.TGA", "not a picture");
        std::strcpy(settings.picture_path, "C:\\PICS\\");
        std::strcpy(settings.target_path, "C:\\PICS\\");
        picture_list.path_valid = TRUE_FLAG;
        build_picture_list();
        draw_picture_list();
        // A known output name, so that a test can tell a field that leaves it alone (a typed
        // picture name) from one that replaces it (a picture path).
        set_output_name("C:\\PICS\\A.PIK");
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < picture_list.dir_size; ++i) names.push_back(picture_list.dir_entry[size_t(i)].fname);
        return names;
    }
    // A click on the picture path field, as the control screen's dispatcher
    // takes it: the edit, then the pointer back on the field.
    static void click_path_field(int16_t from_keyboard)
    {
        dispatch_click(pointer_x(control_layout.picture_path), pointer_y(control_layout.picture_path), from_keyboard);
    }
};

// The messages are padded to the field's 14 cells, so comparing them also shows that nothing of
// the typed name is left beside them.
struct RefusedName {
    const char* typed;
    const char* message;
};

TEST_F(FieldTest, TypedNamesThatAreRefused)
{
    // A colon, a backslash or a slash is enough to make the name a path. Wildcards are not
    // expanded: "*.tga" counts as missing although three .TGA names are listed.
    const RefusedName cases[] = {
        {"c:a.tga", "   No Paths!  "},
        {"pics\\a.tga", "   No Paths!  "},
        {"pics/a.tga", "   No Paths!  "},
        {"none.tga", " File Missing "},
        {"*.tga", " File Missing "},
    };
    for (const RefusedName& c : cases) {
        SCOPED_TRACE(c.typed);
        boot(typed_script(c.typed));
        prepare();
        enter_typed_name();
        win_wait_ticks(60);
        ScreenDump during = dump("during"), after = dump("after");
        EXPECT_EQ(during.text(19, 6, 14), c.message);
        EXPECT_TRUE(all_cells(during, 19, 6, 14, WHITE, RED));
        EXPECT_EQ(after.text(19, 6, 14), std::string(14, ' '));
        EXPECT_TRUE(all_cells(after, 19, 6, 14, BLACK, LIGHTGREY));
        EXPECT_STREQ(picture_list.typed_name, "");
        EXPECT_EQ(picture_list.dir_selected, -1);
        EXPECT_EQ(listed(), (std::vector<std::string>{"A.TGA", "B.TGA", "BROKEN.TGA"}));
        // One beep is two tones, hence two entries; a second beep would make four.
        EXPECT_EQ(speaker_history().size(), 2u) << "the beep";
    }
}

TEST_F(FieldTest, TypedNameOutsideTheListIsAddedSelectedAndLoaded)
{
    boot(typed_script("other.dat"));
    prepare();
    // Cleared first, so that the check at the end shows that loading a picture does not mark the
    // output name as accepted.
    run_state.output_name_valid = 0;
    enter_typed_name();
    EXPECT_EQ(listed(), (std::vector<std::string>{"A.TGA", "B.TGA", "BROKEN.TGA", "OTHER.DAT"}));
    EXPECT_EQ(picture_list.dir_selected, 3);
    EXPECT_STREQ(picture_list.selected_name, "OTHER.DAT");
    EXPECT_STREQ(picture_name(), "C:\\PICS\\OTHER.DAT");
    // The list starts at screen row 8, so entry 3 of an unscrolled list stands in row 11.
    EXPECT_EQ(cells(11, 6, 9), "OTHER.DAT");
    EXPECT_TRUE(coloured(11, 6, 9, BLACK, LIGHTGREY));
    EXPECT_EQ(cells(19, 6, 14), std::string(14, ' '));
    EXPECT_TRUE(coloured(19, 6, 14, BLACK, LIGHTGREY));
    // The typed name leaves the output name as it was.
    EXPECT_STREQ(current_output_name(), "C:\\PICS\\A.PIK");
    EXPECT_FALSE(run_state.output_name_valid);

    // Typed again, it is found in the list, not added twice.
    boot(typed_script("b.tga"));
    prepare();
    enter_typed_name();
    // The list was built anew with three names, and "b.tga" matches B.TGA at index 1 whatever its
    // case.
    EXPECT_EQ(picture_list.dir_size, 3);
    EXPECT_EQ(picture_list.dir_selected, 1);
}

TEST_F(FieldTest, TypedNameFarDownTheListScrollsItIntoView)
{
    // The tops fit a list showing nine rows. Picture 3 is already in view and nothing moves;
    // picture 9 is the first one below and becomes the top row; 15 would leave rows empty, so the
    // top stops at 20 - 9 = 11.
    struct ScrollCase {
        int index;    // of the typed picture among 20
        int top;      // dir_top afterwards (starting from 0)
    } cases[] = {{3, 0}, {9, 9}, {15, 11}, {19, 11}};
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.index);
        char name[16];
        // Two digits keep name order and number order the same, so the number in the name is also
        // the index in the list.
        std::snprintf(name, sizeof name, "P%02d.TGA", c.index);
        boot(typed_script(name));
        for (int i = 0; i < 20; ++i) {
            char each[16];
            std::snprintf(each, sizeof each, "P%02d.TGA", i);
            write_targa(each);
        }
        build_picture_list();
        enter_typed_name();
        EXPECT_EQ(picture_list.dir_selected, c.index);
        EXPECT_EQ(picture_list.dir_top, c.top);
    }
}

TEST_F(FieldTest, TypedNameIntoAFullListIsRefused)
{
    boot(typed_script("extra.dat"));
    // P100.TGA to P199.TGA fill the list to its limit of 100. Their contents don't matter, as none
    // of them is loaded. EXTRA.DAT is a real picture, which leaves the full list as the reason for
    // the refusal.
    for (int i = 0; i < 100; ++i) write_file("P" + std::to_string(100 + i) + ".TGA", "x");
    write_targa("EXTRA.DAT");
    build_picture_list();
    enter_typed_name();
    win_wait_ticks(60);
    EXPECT_EQ(picture_list.dir_size, 100);
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_EQ(dump("during").text(19, 6, 14), "  List Full   ");
    EXPECT_TRUE(all_cells(dump("during"), 19, 6, 14, WHITE, RED));
}

TEST_F(FieldTest, TypedNameThatCannotBeReadGivesTheWindow)
{
    boot(typed_script("broken.tga"));
    prepare();
    enter_typed_name();
    win_wait_ticks(60);
    // The name itself is accepted, being in the list; it is the load that fails. The error
    // therefore appears in a window at row 13 and not in the name field, and no picture stays
    // selected.
    EXPECT_EQ(dump("during").text(13, 25, 29), "Unable to read file .........");
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_EQ(dump("after").text(19, 6, 14), std::string(14, ' '));
}

TEST_F(FieldTest, AnEmptyTypedNameDoesNothing)
{
    boot(typed_script(""));
    prepare();
    enter_typed_name();
    EXPECT_EQ(picture_list.dir_selected, -1);
    // A refusal would have beeped, so silence shows that the empty name was not looked up and
    // found missing.
    EXPECT_TRUE(speaker_history().empty());
}

struct PathCase {
    const char* typed;       // typed after clearing the field
    const char* message;     // "" none
    const char* path;        // picture_path afterwards
    const char* shown;       // the path field once the message has gone
    bool valid;
    std::vector<std::string> list;
};

TEST_F(FieldTest, TypedPicturePaths)
{
    // An accepted path is upper-cased and ends in one backslash, typed or not. The two failures
    // differ: a directory that is not found stays as the path with an empty list, while a missing
    // drive brings back the old path and its list, yet path_valid is false in both.
    const PathCase cases[] = {
        {"c:\\pics", "", "C:\\PICS\\", "C:\\PICS\\", true, {"A.TGA", "B.TGA", "BROKEN.TGA"}},
        {"c:\\pics\\", "", "C:\\PICS\\", "C:\\PICS\\", true, {"A.TGA", "B.TGA", "BROKEN.TGA"}},
        {"", "", "C:\\", "C:\\", true, {}},   // empty: the current directory
        {"c:\\nodir", "      Path Not Found         ", "C:\\NODIR\\", "C:\\NODIR\\", false, {}},
        {"c:\\pics\\a.tga", "      Path Not Found         ", "C:\\PICS\\A.TGA\\", "C:\\PICS\\A.TGA\\", false, {}},
        // The floppy is not there: the old path comes back (the field shows the typed one until redrawn).
        {"a:\\", "    A: Drive Not Available   ", "C:\\PICS\\", "A:\\", false, {"A.TGA", "B.TGA", "BROKEN.TGA"}},
        {"b:", "    B: Drive Not Available   ", "C:\\PICS\\", "B:", false, {"A.TGA", "B.TGA", "BROKEN.TGA"}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The old path has to be cleared first: typing overwrites, so "b:" over "C:\PICS\" would
        // give "B:\PICS\".
        boot(typed_script(c.typed, 28));
        prepare();
        write_file("ROOT.TXT", "x");   // the root is no empty directory
        // The flag and the output directory start out different from what prepare left, so the
        // checks below can only pass if the output name was really rebuilt from target_path.
        run_state.output_name_valid = TRUE_FLAG;
        std::strcpy(settings.target_path, "C:\\OUT\\");
        click_path_field(0);
        win_wait_ticks(60);
        EXPECT_STREQ(settings.picture_path, c.path);
        EXPECT_EQ(bool(picture_list.path_valid), c.valid);
        EXPECT_EQ(listed(), c.list);
        EXPECT_EQ(picture_list.dir_selected, -1);
        // The output name starts again from the output directory, not yet accepted.
        EXPECT_STREQ(current_output_name(), "C:\\OUT\\");
        EXPECT_FALSE(run_state.output_name_valid);
        ScreenDump during = dump("during"), after = dump("after");
        // Pads to the field's 29 cells, so leftovers of a longer text or message would be noticed.
        // The shown text must not exceed 29 characters, or the unsigned subtraction wraps.
        std::string shown = std::string(c.shown) + std::string(29 - std::strlen(c.shown), ' ');
        if (c.message[0]) {
            EXPECT_EQ(during.text(5, 1, 29), c.message);
            EXPECT_TRUE(all_cells(during, 5, 1, 29, WHITE, RED));
        }
        EXPECT_EQ(after.text(5, 1, 29), shown);
        EXPECT_TRUE(all_cells(after, 5, 1, 29, BLACK, LIGHTGREY));
        EXPECT_EQ(after.text(23, 1, 8), "C:\\OUT\\ ");
        // The pointer is put on the path field.
        Regs where = mouse_function(3);
        // The mouse driver reports pixels, 8 to a text cell: column 1 gives 8 and row 5 gives 40.
        EXPECT_EQ(where.cx, 8);
        EXPECT_EQ(where.dx, 40);
    }
}

TEST_F(FieldTest, StartUpChecksThePathWithoutEditing)
{
    prepare();
    settings.target_path[0] = '\0';
    std::strcpy(picture_list.selected_name, "A.TGA");
    // With false the path is taken as it stands and no key is read, so this test needs no typed
    // script.
    edit_picture_path(false);
    EXPECT_TRUE(picture_list.path_valid);
    EXPECT_STREQ(settings.picture_path, "C:\\PICS\\");
    EXPECT_STREQ(settings.target_path, "C:\\") << "an empty output directory becomes the start directory";
    EXPECT_STREQ(current_output_name(), "C:\\");
    EXPECT_EQ(picture_list.dir_size, 3);
    EXPECT_EQ(picture_list.dir_selected, -1) << "the selection is cleared";
    EXPECT_EQ(cells(5, 1, 8), "C:\\PICS\\");
    EXPECT_EQ(cells(8, 6, 5), "A.TGA");
}

}  // namespace

namespace {

TEST_F(FieldTest, WithoutAMouseTheKeyboardPointerComesBackOnThePathField)
{
    boot(typed_into_field("c:\\pics", 28), false);
    prepare();
    click_path_field(-1);
    // The keyboard pointer is drawn as character 24, an up arrow, in black on light grey. Counting
    // over the whole screen shows that it left no copy behind where it stood before.
    int arrows = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) arrows += win_read_cell(r, c).character == 24 && coloured(r, c, 1, BLACK, LIGHTGREY);
    EXPECT_EQ(arrows, 1);
    EXPECT_EQ(win_read_cell(5, 1).character, 24);
}

}  // namespace
