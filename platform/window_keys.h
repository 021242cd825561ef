// The window's keyboard: an SDL key with its modifiers as the BIOS key word
// a PC keyboard gives for it (the same words the terminal decodes), and the
// window's own keys, which the program never sees.
//
// Characters come from SDL's text input, so that the host's keyboard layout
// and its dead keys decide what was typed; a key press gives a word of its
// own only when it has no text: the cursor block, function keys, Enter, Esc,
// Tab, Backspace, and letters or digits with Ctrl or Alt.
#pragma once

#include <cstdint>

enum class WindowKeyKind {
    none,            // nothing for the program (a modifier, a key the PC lacked)
    text,            // a character: it arrives as text input
    key,             // the BIOS word in `word`
    screenshot,      // F11: the window as a PNG
    board_monitor,   // F12: show or hide the board's monitor
    fullscreen,      // Alt-Enter: the whole screen and back (the BIOS's plain key read drops it)
};

struct WindowKey {
    WindowKeyKind kind = WindowKeyKind::none;
    uint16_t word = 0;
};

// `sym` is an SDL_Keycode, `modifiers` an SDL_Keymod.
WindowKey window_key(int32_t sym, uint16_t modifiers);

// The BIOS word for a typed character (a Unicode code point): a US key's
// word for ASCII, scan code 0 with the code page 437 code for the other
// characters the PC can show (as typing it with Alt and the keypad gives),
// 0 for a character code page 437 does not have.
uint16_t window_text_key(uint32_t code_point);
