// The output file name: its extension rule, the checks of a typed name with
// their warnings (in their colours, the field redrawn after 25 ticks), the
// output directory kept in target_path, and the output type button.
#include "browser_fixture.h"

#include "core/settings.h"
#include "platform/speaker.h"
#include "platform/winlib.h"
#include "core/drive_checks.h"
#include "screen/output_name.h"

#include <cstring>

namespace {

struct OutputNameTest : BrowserTest {
    void SetUp() override
    {
        BrowserTest::SetUp();
        prepare();
    }
    // C:\OUT\ with one earlier output in it.
    void prepare()
    {
        std::filesystem::create_directories(host("C/OUT"));
        write_file("OUT/OLD.PIK", "old");
        write_file("LAKE.PIK", "a PIK saved earlier");
    }
    static bool row_coloured(const ScreenDump& s, int fg, int bg)
    {
        for (int c = 1; c <= 45; ++c)
            if (s.fg_at(23, c) != fg || s.bg_at(23, c) != bg) return false;
        return true;
    }
};

struct ExtensionCase {
    const char* name;
    int16_t type;
    const char* result;
};

TEST_F(OutputNameTest, ExtensionFollowsTheOutputType)
{
    const ExtensionCase cases[] = {
        {"PIC", 0, "PIC.PIK"},
        {"PIC.PIK", 2, "PIC.GIF"},
        {"PIC.GIF", 1, "PIC.PCX"},
        {"PIC.PIK.GIF", 1, "PIC.PCX"},
        {"C:\\OUT\\PIC.PCX", 0, "C:\\OUT\\PIC.PIK"},
        {"pic.pik", 2, "pic.pik"},          // only the program's own capitals are taken off
        {"PIC.TGA", 1, "PIC.TGA"},          // a name with a dot gets no extension
        {"C:\\V1.0\\PIC", 1, "C:\\V1.0\\PIC"},
        {"C:\\OUT\\", 1, "C:\\OUT\\"},      // a directory, or a drive, stays as it is
        {"A:", 2, "A:"},
        {"", 0, ""},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_output_name(c.name);
        settings.output_type = OutputType(c.type);
        fix_output_extension();
        EXPECT_STREQ(current_output_name(), c.result);
        if (c.name[0]) {
            EXPECT_EQ(cells(23, 1, int(std::strlen(c.result))), c.result);
        }
    }
    // A name that fills the buffer is not lengthened past it.
    set_output_name(std::string(PATHLENGTH - 2, 'X').c_str());
    fix_output_extension();
    EXPECT_EQ(std::strlen(current_output_name()), size_t(PATHLENGTH - 2));
}

// remember_output_dir takes the part of a name up to its last backslash or drive colon and keeps
// it only if a probe file can be opened there. A name without such a part empties target_path,
// while a directory that fails the probe leaves the old value.
TEST_F(OutputNameTest, DirectoryPartsAndTheirProbe)
{
    std::filesystem::create_directories(host("C/OUT/SUB"));
    struct RememberCase {
        const char* name;
        const char* target;   // target_path afterwards (it starts as C:\)
    } cases[] = {
        {"C:\\OUT\\PIC.PIK", "C:\\OUT\\"},
        {"C:\\OUT\\SUB\\", "C:\\OUT\\SUB\\"},
        {"C:PIC.PIK", "C:"},
        {"PIC.PIK", ""},                       // no directory part: target_path empties
        {"C:\\NONE\\PIC.PIK", "C:\\"},         // not writable: target_path stays
        {"D:\\PIC.PIK", "C:\\"},
    };
    for (const RememberCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(settings.target_path, "C:\\");
        remember_output_dir(c.name);
        EXPECT_STREQ(settings.target_path, c.target);
    }
    EXPECT_TRUE(dir_is_writable("C:\\OUT\\"));
    EXPECT_FALSE(dir_is_writable("C:\\NONE\\"));
    EXPECT_FALSE(std::filesystem::exists(host("C/OUT/pavotest.xxx"))) << "the probe is removed again";
    // A probe that is there already only needs to open.
    write_file("OUT/PAVOTEST.XXX", "mine");
    // The four bytes of "mine" must survive: a probe file that was there before the check is
    // neither truncated nor deleted, unlike one that the check creates itself.
    EXPECT_TRUE(dir_is_writable("C:\\OUT\\"));
    EXPECT_EQ(std::filesystem::file_size(host("C/OUT/PAVOTEST.XXX")), 4u);
}

// A drive counts as missing only when the name begins with A: or B:, in either case of letter, and
// nothing answers there. The single letter "A" has no colon and is an ordinary name. After the
// second boot drive A has a host directory behind it, so only B is still missing.
TEST_F(OutputNameTest, OnlyAnUnansweringFloppyIsMissing)
{
    EXPECT_TRUE(floppy_missing("A:\\PIC"));
    EXPECT_TRUE(floppy_missing("b:pic"));
    EXPECT_FALSE(floppy_missing("C:\\PIC"));
    EXPECT_FALSE(floppy_missing("PIC"));
    EXPECT_FALSE(floppy_missing("A"));
    std::filesystem::create_directories(root / "floppy");
    boot("", true, "A=" + (root / "floppy").string());
    EXPECT_FALSE(floppy_missing("a:\\PIC"));
    EXPECT_TRUE(floppy_missing("B:\\PIC"));
}

struct TypedCase {
    const char* typed;       // typed into the cleared field
    const char* message;     // the warning ("" none)
    int fg, bg;
    const char* name;        // output_name afterwards
    bool valid;
    const char* target;      // target_path afterwards (it starts as C:\)
};

TEST_F(OutputNameTest, TypedNamesAndTheirWarnings)
{
    const TypedCase cases[] = {
        {"a:\\pic", "             Drive Not Available             ", WHITE, RED, "A:\\PIC.PIK", false, "C:\\"},
        {"pi*c", "              Invalid File Name              ", WHITE, RED, "PI*C.PIK", false, ""},
        {"c:\\out\\bad+name", "              Invalid File Name              ", WHITE, RED, "C:\\OUT\\BAD+NAME.PIK",
         false, "C:\\OUT\\"},
        {"d:pic", "              Invalid File Name              ", WHITE, RED, "D:PIC.PIK", false, "C:\\"},
        {"c:\\..\\pic", "              Invalid File Name              ", WHITE, RED, "C:\\..\\PIC", false,
         "C:\\"},
        // A PIK is saved under its base name in the current directory (C:\):
        // the warning is for the file there, the one the save replaces.
        {"c:\\out\\old", "", 0, 0, "C:\\OUT\\OLD.PIK", true, "C:\\OUT\\"},
        {"c:\\out\\lake", "CAUTION: File exists and will be overwritten ", WHITE, RED, "C:\\OUT\\LAKE.PIK", true,
         "C:\\OUT\\"},
        {"c:\\none\\", "         Path Not Found as specified         ", WHITE, BLACK, "C:\\NONE\\", false, "C:\\"},
        {"c:\\none\\pic", "     Cannot Open Output File As Specified    ", WHITE, BLACK, "C:\\NONE\\PIC.PIK",
         false, "C:\\"},
        {"c:\\out\\", "", 0, 0, "C:\\OUT\\", false, "C:\\OUT\\"},
        {"c:\\out\\new", "", 0, 0, "C:\\OUT\\NEW.PIK", true, "C:\\OUT\\"},
        {"", "", 0, 0, "C:\\", false, "C:\\"},   // an empty name: the start directory
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        boot(typed_into_field(c.typed, 41) + "wait 10\ndump text @/during.txt\nwait 30\ndump text @/after.txt");
        prepare();
        set_output_name("C:\\PAVO\\PICTURE.PIK");
        run_state.output_name_valid = TRUE_FLAG;
        edit_output_name();
        win_wait_ticks(60);
        EXPECT_STREQ(current_output_name(), c.name);
        EXPECT_EQ(bool(run_state.output_name_valid), c.valid);
        EXPECT_STREQ(settings.target_path, c.target);
        EXPECT_FALSE(std::filesystem::exists(host("C/OUT/NEW.PIK"))) << "the test file is removed again";
        ScreenDump during = dump("during"), after = dump("after");
        std::string shown = std::string(c.name) + std::string(45 - std::strlen(c.name), ' ');
        if (c.message[0]) {
            EXPECT_EQ(during.text(23, 1, 45), c.message);
            EXPECT_TRUE(row_coloured(during, c.fg, c.bg));
            ASSERT_EQ(speaker_history().size(), 2u);
            EXPECT_EQ(speaker_history()[0].hertz, 400u);
        } else {
            EXPECT_EQ(during.text(23, 1, 45), shown);
            EXPECT_TRUE(speaker_history().empty());
        }
        // After the warning's 25 ticks the field shows the name again.
        EXPECT_EQ(after.text(23, 1, 45), shown);
        EXPECT_TRUE(row_coloured(after, BLACK, LIGHTGREY));
        EXPECT_EQ(after.bg_at(23, 46), BLUE) << "nothing beyond the field";
    }
}

// A GIF or PCX named without its extension (a dot in a directory keeps the
// field from getting one) is saved with it: the warning is for that file,
// not for a file of the bare name that the save leaves alone.
TEST_F(OutputNameTest, TheCautionIsForTheFileTheSaveMakesOfAName)
{
    struct Case {
        OutputType type;
        const char* existing;   // the one file in C:\V1.0
        bool caution;
    };
    const Case cases[] = {
        {OutputType::GIF, "V1.0/PIC.gif", true},
        {OutputType::PCX, "V1.0/PIC.PCX", true},
        {OutputType::GIF, "V1.0/PIC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        boot(typed_into_field("c:\\v1.0\\pic", 41) + "wait 10\ndump text @/during.txt");
        prepare();
        std::filesystem::remove_all(host("C/V1.0"));
        write_file(c.existing, "an earlier file");
        settings.output_type = c.type;
        edit_output_name();
        win_wait_ticks(40);
        EXPECT_STREQ(current_output_name(), "C:\\V1.0\\PIC");
        EXPECT_TRUE(run_state.output_name_valid);
        const std::string shown = dump("during").text(23, 1, 45);
        if (c.caution) EXPECT_EQ(shown, "CAUTION: File exists and will be overwritten ");
        else EXPECT_EQ(shown.substr(0, 12), "C:\\V1.0\\PIC ");
    }
}

TEST_F(OutputNameTest, TheWarningLastsTwentyFiveTicks)
{
    // The warning ends at tick 31, so the two dumps, at ticks 29 and 32, lie close on either side
    // of that moment.
    boot(typed_into_field("pi*c") + "wait 29\ndump text @/held.txt\nwait 3\ndump text @/gone.txt");
    edit_output_name();
    win_wait_ticks(40);
    // The beep takes 6 ticks; the warning stands from then on for 25.
    EXPECT_EQ(dump("held").text(23, 1, 45), "              Invalid File Name              ");
    EXPECT_EQ(dump("gone").text(23, 1, 8), "PI*C.PIK");
}

TEST_F(OutputNameTest, OutputTypeButtonCyclesAndCautions)
{
    boot("wait 10\ndump text @/caution.txt");
    prepare();
    settings.output_type = OutputType::PIK;
    write_file("OLD.PIK", "the PIK of OLD, in the current directory");
    set_output_name("C:\\OUT\\OLD.GIF");
    const char* faces[] = {"    PCX    ", "    GIF    ", "    PIK    "};
    const char* names[] = {"C:\\OUT\\OLD.PCX", "C:\\OUT\\OLD.GIF", "C:\\OUT\\OLD.PIK"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        next_output_type();
        EXPECT_EQ(int(settings.output_type), (i + 1) % 3);
        EXPECT_EQ(cells(13, 28, 11), "OUTPUT FILE");
        EXPECT_EQ(cells(14, 28, 11), faces[i]);
        EXPECT_TRUE(coloured(13, 28, 11, BLACK, LIGHTGREY));
        EXPECT_TRUE(coloured(14, 28, 11, BLACK, LIGHTGREY));
        EXPECT_STREQ(current_output_name(), names[i]);
        EXPECT_EQ(cells(23, 1, 14), names[i]);
        EXPECT_EQ(bool(run_state.output_name_valid), i == 2) << "only the PIK's file, OLD.PIK in C:\\, exists";
    }
    ScreenDump caution = dump("caution");
    EXPECT_EQ(caution.text(23, 1, 45), "CAUTION: File exists and will be overwritten ");
    EXPECT_TRUE(row_coloured(caution, WHITE, RED));
}

}  // namespace
