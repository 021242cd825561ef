// The window's keys: SDL keys with their modifiers as the BIOS words a PC
// keyboard gives, characters from text input, and the window's own keys.
#include "platform/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* what;
    SDL_Keycode sym;
    uint16_t modifiers;
    WindowKeyKind kind;
    uint16_t word;
};

constexpr auto KEY = WindowKeyKind::key;
constexpr auto TEXT = WindowKeyKind::text;
constexpr auto NONE = WindowKeyKind::none;

const KeyCase KEY_CASES[] = {
    {"Enter", SDLK_RETURN, 0, KEY, 0x1C0D},
    {"keypad Enter", SDLK_KP_ENTER, 0, KEY, 0x1C0D},
    {"Esc", SDLK_ESCAPE, 0, KEY, 0x011B},
    {"Tab", SDLK_TAB, 0, KEY, 0x0F09},
    {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, KEY, 0x0F00},
    {"Backspace", SDLK_BACKSPACE, 0, KEY, 0x0E08},
    {"Ins", SDLK_INSERT, 0, KEY, 0x5200},
    {"Del", SDLK_DELETE, 0, KEY, 0x5300},
    {"Home", SDLK_HOME, 0, KEY, 0x4700},
    {"End", SDLK_END, 0, KEY, 0x4F00},
    {"PgUp", SDLK_PAGEUP, 0, KEY, 0x4900},
    {"PgDn", SDLK_PAGEDOWN, 0, KEY, 0x5100},
    {"Up", SDLK_UP, 0, KEY, 0x4800},
    {"Down", SDLK_DOWN, 0, KEY, 0x5000},
    {"Left", SDLK_LEFT, 0, KEY, 0x4B00},
    {"Right", SDLK_RIGHT, 0, KEY, 0x4D00},
    {"Shift-Left is Left", SDLK_LEFT, KMOD_RSHIFT, KEY, 0x4B00},
    {"Ctrl-Left", SDLK_LEFT, KMOD_LCTRL, KEY, 0x7300},
    {"Ctrl-Right", SDLK_RIGHT, KMOD_RCTRL, KEY, 0x7400},
    {"Ctrl-Home", SDLK_HOME, KMOD_LCTRL, KEY, 0x7700},
    {"Ctrl-End", SDLK_END, KMOD_LCTRL, KEY, 0x7500},
    {"Ctrl-PgUp", SDLK_PAGEUP, KMOD_LCTRL, KEY, 0x8400},
    {"Ctrl-PgDn", SDLK_PAGEDOWN, KMOD_LCTRL, KEY, 0x7600},
    // The keypad without Num Lock is the cursor block; with it, digits as text.
    {"keypad 8", SDLK_KP_8, 0, KEY, 0x4800},
    {"keypad 0", SDLK_KP_0, 0, KEY, 0x5200},
    {"keypad .", SDLK_KP_PERIOD, 0, KEY, 0x5300},
    {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, TEXT, 0},
    {"F1", SDLK_F1, 0, KEY, 0x3B00},
    {"F10", SDLK_F10, 0, KEY, 0x4400},
    {"Shift-F2", SDLK_F2, KMOD_LSHIFT, KEY, 0x5500},
    {"Ctrl-F1", SDLK_F1, KMOD_LCTRL, KEY, 0x5E00},
    {"Alt-F6", SDLK_F6, KMOD_LALT, KEY, 0x6D00},
    {"Alt wins over Ctrl and Shift", SDLK_F1, KMOD_LALT | KMOD_LCTRL | KMOD_LSHIFT, KEY, 0x6800},
    {"Alt-X", SDLK_x, KMOD_LALT, KEY, 0x2D00},
    {"right Alt-A", SDLK_a, KMOD_RALT, KEY, 0x1E00},
    {"AltGr-Q types a character", SDLK_q, KMOD_RALT | KMOD_MODE, TEXT, 0},
    {"Ctrl-C", SDLK_c, KMOD_LCTRL, KEY, 0x2E03},
    {"Ctrl-Z", SDLK_z, KMOD_RCTRL, KEY, 0x2C1A},
    {"Alt-1", SDLK_1, KMOD_LALT, KEY, 0x7800},
    {"Alt-0", SDLK_0, KMOD_LALT, KEY, 0x8100},
    {"Alt-=", SDLK_EQUALS, KMOD_LALT, KEY, 0x8300},
    {"a comes as text", SDLK_a, 0, TEXT, 0},
    {"Shift-a comes as text", SDLK_a, KMOD_LSHIFT, TEXT, 0},
    {"space comes as text", SDLK_SPACE, 0, TEXT, 0},
    {"keypad + comes as text", SDLK_KP_PLUS, 0, TEXT, 0},
    {"a layout's letter comes as text", 0xE9, 0, TEXT, 0},
    {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, NONE, 0},
    {"Caps Lock", SDLK_CAPSLOCK, 0, NONE, 0},
    {"Print Screen", SDLK_PRINTSCREEN, 0, NONE, 0},
    {"F11: the window's screenshot", SDLK_F11, 0, WindowKeyKind::screenshot, 0},
    {"F12: the board's monitor", SDLK_F12, KMOD_LSHIFT, WindowKeyKind::board_monitor, 0},
};

}  // namespace

TEST(WindowKeys, SdlKeysGiveTheBiosWordsOfAPcKeyboard)
{
    for (const KeyCase& k : KEY_CASES) {
        SCOPED_TRACE(k.what);
        const WindowKey got = window_key(k.sym, k.modifiers);
        EXPECT_EQ(int(got.kind), int(k.kind));
        EXPECT_EQ(got.word, k.word);
    }
}

TEST(WindowKeys, TypedCharactersGiveTheirKeysOrTheirCodePage437Codes)
{
    struct TextCase {
        uint32_t code_point;
        uint16_t word;
    };
    const TextCase cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'R', 0x1352}, {'5', 0x0635}, {'/', 0x352F}, {' ', 0x3920},
        {'~', 0x297E},
        // Not on a US keyboard: scan code 0 and the character, as Alt with the keypad types it.
        {0xE9, 0x0082},     // é
        {0xFC, 0x0081},     // ü
        {0x2591, 0x00B0},   // light shade
        {0x20AC, 0},        // the euro sign is not in code page 437
        {0x1F600, 0},       // nor is an emoji
        {'\t', 0},          // control characters come from their keys
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(window_text_key(c.code_point), c.word);
    }
}
