// SDL keys as BIOS key words.
#include "platform/window_keys.h"

#include "platform/frontend.h"
#include "platform/keyboard.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace {

struct NamedSdlKey {
    SDL_Keycode sym;
    const char* name;          // as keyboard_key_from_name knows it
};

// The cursor block and the keypad without Num Lock give the same words:
// the BIOS of an 84-key keyboard knows only the keypad's.
constexpr NamedSdlKey NAMED[] = {
    {SDLK_RETURN, "Enter"},   {SDLK_KP_ENTER, "Enter"}, {SDLK_ESCAPE, "Esc"},     {SDLK_TAB, "Tab"},
    {SDLK_BACKSPACE, "Backspace"}, {SDLK_INSERT, "Ins"}, {SDLK_DELETE, "Del"},    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},        {SDLK_PAGEUP, "PgUp"},    {SDLK_PAGEDOWN, "PgDn"},  {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},      {SDLK_LEFT, "Left"},      {SDLK_RIGHT, "Right"},
};

constexpr NamedSdlKey KEYPAD[] = {
    {SDLK_KP_0, "Ins"},  {SDLK_KP_PERIOD, "Del"}, {SDLK_KP_7, "Home"}, {SDLK_KP_1, "End"},
    {SDLK_KP_9, "PgUp"}, {SDLK_KP_3, "PgDn"},     {SDLK_KP_8, "Up"},   {SDLK_KP_2, "Down"},
    {SDLK_KP_4, "Left"}, {SDLK_KP_6, "Right"},
};

WindowKey word_of(const std::string& name)
{
    uint16_t word = 0;
    if (!keyboard_key_from_name(name, word)) return {};
    return {WindowKeyKind::key, word};
}

const char* name_of(SDL_Keycode sym, uint16_t modifiers)
{
    for (const NamedSdlKey& k : NAMED)
        if (k.sym == sym) return k.name;
    if (!(modifiers & KMOD_NUM))
        for (const NamedSdlKey& k : KEYPAD)
            if (k.sym == sym) return k.name;
    return nullptr;
}

}  // namespace

WindowKey window_key(int32_t sym, uint16_t modifiers)
{
    const bool shift = modifiers & KMOD_SHIFT;
    const bool ctrl = modifiers & KMOD_CTRL;
    // AltGr (reported as Mode) types characters on many layouts: text, not Alt.
    const bool alt = (modifiers & KMOD_ALT) && !(modifiers & KMOD_MODE);

    if (sym == SDLK_F11) return {WindowKeyKind::screenshot, 0};
    if (sym == SDLK_F12) return {WindowKeyKind::board_monitor, 0};
    if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) return {WindowKeyKind::fullscreen, 0};
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        // The key word's name: "F3", "Shift-F3", "Ctrl-F3", "Alt-F3".
        std::string name = alt ? "Alt-" : ctrl ? "Ctrl-" : shift ? "Shift-" : "";
        name += 'F';
        name += std::to_string(sym - SDLK_F1 + 1);
        return word_of(name);
    }
    if (const char* name = name_of(sym, modifiers)) {
        // Shift-Tab and Ctrl with the cursor keys have words of their own;
        // the other combinations give the key's plain word, as on the PC.
        const std::string plain = name;
        if (shift && plain == "Tab") return word_of("Shift-Tab");
        if (ctrl)
            if (WindowKey k = word_of("Ctrl-" + plain); k.kind == WindowKeyKind::key) return k;
        return word_of(plain);
    }
    if (sym >= 'a' && sym <= 'z') {
        if (alt) return word_of(std::string("Alt-") + char(sym));
        if (ctrl) return word_of(std::string("Ctrl-") + char(sym));
        return {WindowKeyKind::text, 0};
    }
    // Alt with the top row's digits, - and =: scan codes 78h-83h and no character.
    if (alt) {
        static constexpr char TOP_ROW[] = "1234567890-=";
        if (sym > 0 && sym < 128)
            if (const char* at = std::strchr(TOP_ROW, int(sym)))
                return {WindowKeyKind::key, uint16_t((0x78 + (at - TOP_ROW)) << 8)};
    }
    if (sym >= ' ' && sym < 0x7F) return {WindowKeyKind::text, 0};
    if (sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD) return {WindowKeyKind::text, 0};
    if (sym >= 0xA0 && sym < 0x40000000) return {WindowKeyKind::text, 0};   // a layout's own letters
    return {};
}

uint16_t window_text_key(uint32_t code_point)
{
    if (code_point >= ' ' && code_point < 0x7F) return keyboard_key_for_character(uint8_t(code_point));
    if (code_point < 0x80) return 0;
    char utf8[5] = {};
    if (code_point < 0x800) {
        utf8[0] = char(0xC0 | code_point >> 6);
        utf8[1] = char(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        utf8[0] = char(0xE0 | code_point >> 12);
        utf8[1] = char(0x80 | ((code_point >> 6) & 0x3F));
        utf8[2] = char(0x80 | (code_point & 0x3F));
    } else {
        return 0;
    }
    for (int code = 0x80; code < 0x100; ++code)
        if (std::strcmp(cp437_utf8(uint8_t(code)), utf8) == 0) return uint16_t(code);
    return 0;
}
