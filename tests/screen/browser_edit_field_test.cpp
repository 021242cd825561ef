// The one-line field editor: its modes, the Insert toggle and every end key,
// with keys typed as a script types them.
#include "browser_fixture.h"

#include "platform/keyboard.h"
#include "platform/winlib.h"
#include "screen/edit_field.h"

#include <cstring>

namespace {

struct EditCase {
    const char* start;     // the text before editing
    int width;
    EditMode mode;
    const char* script;    // the keys
    const char* result;
    const char* end_key;   // the key that ended the edit
};

uint16_t key_named(const char* name)
{
    uint16_t key = 0;
    EXPECT_TRUE(keyboard_key_from_name(name, key)) << name;
    return key;
}

TEST_F(BrowserTest, EditFieldKeysAndModes)
{
    const EditCase cases[] = {
        // Mode 3 upper-cases; capitals whose codes are cursor-key scan codes stay letters.
        {"", 13, EditMode::upper, "type \"photo.tga\"\nkey Enter", "PHOTO.TGA", "Enter"},
        {"", 28, EditMode::upper, "type \"C:\\\\PHOTOS\\\\HOME\"\nkey Enter", "C:\\PHOTOS\\HOME", "Enter"},
        {"", 8, EditMode::any, "type \"aBc\"\nkey Enter", "aBc", "Enter"},
        {"", 8, EditMode::digits, "type \"a1b2-3\"\nkey Enter", "123", "Enter"},
        // Insert off: characters overwrite, extending the text at its end.
        {"ABCDE", 10, EditMode::upper, "type \"x\"\nkey Enter", "XBCDE", "Enter"},
        {"", 3, EditMode::upper, "type \"abcde\"\nkey Enter", "ABE", "Enter"},
        // Insert on (the Ins key flips the toggle): characters go in at the cursor.
        {"ABCDE", 10, EditMode::upper, "key Ins\ntype \"xy\"\nkey Enter", "XYABCDE", "Enter"},
        {"ABCD", 4, EditMode::upper, "key Ins\ntype \"x\"\nkey Enter", "XABC", "Enter"},
        {"ABC", 8, EditMode::upper, "key Ins\nkey Ins\ntype \"x\"\nkey Enter", "XBC", "Enter"},
        // Cursor keys.
        {"ABC", 8, EditMode::upper, "key End\ntype \"d\"\nkey Enter", "ABCD", "Enter"},
        {"ABCD", 4, EditMode::upper, "key End\ntype \"x\"\nkey Enter", "ABCX", "Enter"},
        {"AB", 8, EditMode::upper, "key Right Right Right Right\ntype \"c\"\nkey Enter", "ABC", "Enter"},
        {"ABCD", 4, EditMode::upper, "key Right Right Right Right Right\ntype \"x\"\nkey Enter", "ABCX", "Enter"},
        {"ABC", 8, EditMode::upper, "key Right Left Left Left\ntype \"z\"\nkey Enter", "ZBC", "Enter"},
        {"ABC", 8, EditMode::upper, "key End Home\ntype \"z\"\nkey Enter", "ZBC", "Enter"},
        // Del takes the character at the cursor, Backspace the one before it
        // (at the first cell the one at the cursor).
        {"ABC", 8, EditMode::upper, "key Del\nkey Enter", "BC", "Enter"},
        {"ABC", 8, EditMode::upper, "key Right Del\nkey Enter", "AC", "Enter"},
        {"ABC", 8, EditMode::upper, "key End Del\nkey Enter", "ABC", "Enter"},
        {"ABC", 8, EditMode::upper, "key End Backspace\ntype \"x\"\nkey Enter", "ABX", "Enter"},
        {"ABC", 8, EditMode::upper, "key Backspace\nkey Enter", "BC", "Enter"},
        {"C:\\PAVO\\", 28, EditMode::upper, "key Del Del Del Del Del Del Del Del\nkey Enter", "", "Enter"},
        // Keys without a meaning here do nothing.
        {"AB", 8, EditMode::upper, "key F2 PgUp Ctrl-F1\ntype \"c\"\nkey Enter", "CB", "Enter"},
        // Every end key ends the edit; the edited text stands whatever the key.
        {"AB", 8, EditMode::upper, "type \"x\"\nkey Tab", "XB", "Tab"},
        {"AB", 8, EditMode::upper, "type \"x\"\nkey Esc", "XB", "Esc"},
        {"AB", 8, EditMode::upper, "type \"x\"\nkey F1", "XB", "F1"},
        {"AB", 8, EditMode::upper, "type \"x\"\nkey F9", "XB", "F9"},
        {"AB", 8, EditMode::upper, "type \"x\"\nkey Up", "XB", "Up"},
        {"AB", 8, EditMode::upper, "type \"x\"\nkey Down", "XB", "Down"},
        {"AB", 8, EditMode::upper, "key Enter", "AB", "Enter"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " | " + c.script);
        boot(c.script);
        char text[80] = {};
        std::strcpy(text, c.start);
        uint16_t end = edit_field(text, 5, 1, c.width, c.mode, edit_read_key());
        EXPECT_STREQ(text, c.result);
        EXPECT_EQ(end, key_named(c.end_key));
        // The field shows the text, blank to its width, black on light grey.
        std::string shown = std::string(c.result) + std::string(size_t(c.width) - std::strlen(c.result), ' ');
        EXPECT_EQ(cells(5, 1, c.width), shown);
        EXPECT_TRUE(coloured(5, 1, c.width, BLACK, LIGHTGREY));
        EXPECT_TRUE(coloured(5, 1 + c.width, 1, WHITE, BLUE)) << "nothing beyond the width";
    }
}

TEST_F(BrowserTest, EditFieldCursorFollowsTheEditingPosition)
{
    boot("key End Left\nkey Enter");
    char text[16] = "ABCD";
    edit_field(text, 19, 6, 13, EditMode::upper, edit_read_key());
    int row = 0, column = 0;
    win_get_cursor(row, column);
    EXPECT_EQ(row, 19);
    EXPECT_EQ(column, 6 + 3);
}

TEST_F(BrowserTest, EditFieldKeepsOnlyWhatTheFieldHolds)
{
    // A text longer than the field (a path from the parameter file) is cut to the width.
    boot("key Enter");
    char text[80] = "C:\\A\\VERY\\LONG\\PICTURE\\DIRECTORY\\NAME\\";
    edit_field(text, 5, 1, 28, EditMode::upper, edit_read_key());
    EXPECT_EQ(std::strlen(text), 28u);
    EXPECT_TRUE(coloured(5, 29, 1, WHITE, BLUE));
}

}  // namespace
