// Terminal input to BIOS key words, mouse reports and replies.
//
// A control sequence (CSI) is ESC [, parameter bytes 30h-3Fh, intermediate
// bytes 20h-2Fh and one final byte 40h-7Eh; SS3 is ESC O and one byte.
// Modifiers come as a second parameter m, m - 1 holding Shift (1), Alt (2)
// and Ctrl (4). A PC keyboard has no words for most modified keys: the BIOS
// gives Shift, Ctrl and Alt words for F1..F10, Ctrl words for Left, Right,
// Home, End, PgUp and PgDn, and the plain word otherwise.
#include "platform/terminal_keys.h"

#include "platform/frontend.h"
#include "platform/keyboard.h"

#include <cstring>

namespace {

using Kind = TerminalInputKind;

constexpr char ESC = 0x1B;
constexpr int SHIFT = 1, ALT = 2, CTRL = 4;
// A sequence longer than this without its end is noise: it is dropped.
constexpr size_t LONGEST_SEQUENCE = 4096;

TerminalInput of_kind(Kind kind, size_t length)
{
    TerminalInput in;
    in.kind = kind;
    in.length = length;
    return in;
}

TerminalInput key_word(uint16_t key, size_t length)
{
    TerminalInput in = of_kind(Kind::key, length);
    in.key = key;
    return in;
}

// The key a named key gives with `modifiers` held, as the BIOS words go.
TerminalInput named_key(const char* name, int modifiers, size_t length)
{
    if (std::strcmp(name, MONITOR_KEY_NAME) == 0) return of_kind(Kind::monitor_key, length);
    std::string full = name;
    const bool function = name[0] == 'F' && name[1] != 0;
    uint16_t key = 0;
    if (function) {
        if (modifiers & ALT) full = "Alt-" + full;
        else if (modifiers & CTRL) full = "Ctrl-" + full;
        else if (modifiers & SHIFT) full = "Shift-" + full;
    } else if (modifiers & CTRL) {
        // The keys with a Ctrl word are the keyboard's "Ctrl-" names; the others give their plain word.
        if (keyboard_key_from_name("Ctrl-" + full, key)) return key_word(key, length);
    } else if ((modifiers & SHIFT) && full == "Tab") {
        full = "Shift-Tab";
    }
    if (!keyboard_key_from_name(full, key)) return of_kind(Kind::ignored, length);
    return key_word(key, length);
}

// The final letters of CSI and SS3 sequences (xterm: CSI 1;m A is Up with
// modifiers, SS3 A is Up in the application cursor mode). rxvt sends
// CSI a..d for Shift+arrows and SS3 a..d for Ctrl+arrows.
struct LetterKey {
    char final;
    const char* name;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', "Up"}, {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"}, {'F', "End"},
    {'P', "F1"}, {'Q', "F2"},   {'R', "F3"},    {'S', "F4"},   {'Z', "Tab"},
    {'a', "Up"}, {'b', "Down"}, {'c', "Right"}, {'d', "Left"},
};

// CSI n ~ (VT220 editing and function keys; rxvt ends them with $ for
// Shift, ^ for Ctrl and @ for both). 25..34 are rxvt's Shift+F3..F10.
struct TildeKey {
    int number;
    const char* name;
    int modifiers;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, "Home", 0},  {2, "Ins", 0},   {3, "Del", 0},   {4, "End", 0},   {5, "PgUp", 0},  {6, "PgDn", 0},
    {7, "Home", 0},  {8, "End", 0},   {11, "F1", 0},   {12, "F2", 0},   {13, "F3", 0},   {14, "F4", 0},
    {15, "F5", 0},   {17, "F6", 0},   {18, "F7", 0},   {19, "F8", 0},   {20, "F9", 0},   {21, "F10", 0},
    {23, "F11", 0},  {24, "F12", 0},  {25, "F3", SHIFT}, {26, "F4", SHIFT}, {28, "F5", SHIFT},
    {29, "F6", SHIFT}, {31, "F7", SHIFT}, {32, "F8", SHIFT}, {33, "F9", SHIFT}, {34, "F10", SHIFT},
};

// Up to three numeric parameters separated by ';' (missing ones are 0).
struct Parameters {
    int values[3] = {0, 0, 0};
    int count = 0;
    bool private_marker = false;   // a leading '?', '>', '<' or '='
};

Parameters parse_parameters(std::string_view text)
{
    Parameters p;
    size_t i = 0;
    if (!text.empty() && std::strchr("?><=", text[0])) {
        p.private_marker = true;
        i = 1;
    }
    if (i < text.size()) p.count = 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';' || c == ':') {
            if (p.count < 3) ++p.count;
        } else if (c >= '0' && c <= '9' && p.count <= 3) {
            int& v = p.values[p.count - 1];
            if (v < 100000) v = v * 10 + (c - '0');
        }
    }
    return p;
}

int modifiers_of(int parameter) { return parameter > 1 ? (parameter - 1) & (SHIFT | ALT | CTRL) : 0; }

// xterm's SGR mouse report: CSI < b ; x ; y M (press, motion) or m (release).
// b: bits 0-1 the button (3 none), 4 Shift, 8 Alt, 16 Ctrl, 32 motion, 64 wheel.
TerminalInput mouse_report(const Parameters& p, char final, size_t length)
{
    if (p.count != 3) return of_kind(Kind::ignored, length);
    const int b = p.values[0];
    if (b & (64 | 128)) return of_kind(Kind::ignored, length);   // the wheel and extra buttons
    TerminalInput in = of_kind(Kind::mouse, length);
    in.column = p.values[1] > 0 ? p.values[1] - 1 : 0;
    in.row = p.values[2] > 0 ? p.values[2] - 1 : 0;
    in.button = (b & 3) == 3 ? -1 : b & 3;
    if (final == 'm') in.action = TerminalMouseAction::release;
    else in.action = (b & 32) ? TerminalMouseAction::motion : TerminalMouseAction::press;
    return in;
}

TerminalInput control_sequence(std::string_view bytes, bool timed_out)
{
    // bytes starts with ESC [
    if (bytes.size() >= 3 && bytes[2] == '[') {
        // The Linux console's F1..F5: ESC [ [ A..E.
        if (bytes.size() < 4) return timed_out ? key_word(KEY_ESC, 1) : of_kind(Kind::incomplete, 0);
        char c = bytes[3];
        if (c >= 'A' && c <= 'E') {
            const char name[3] = {'F', char('1' + (c - 'A')), 0};
            return named_key(name, 0, 4);
        }
        return of_kind(Kind::ignored, 4);
    }
    size_t i = 2;
    while (i < bytes.size() && uint8_t(bytes[i]) >= 0x30 && uint8_t(bytes[i]) <= 0x3F) ++i;
    const std::string_view parameter_text = bytes.substr(2, i - 2);
    // rxvt's Shift form of the editing keys ends in '$', an intermediate byte.
    if (i < bytes.size() && bytes[i] == '$' && i > 2) {
        Parameters p = parse_parameters(parameter_text);
        for (const TildeKey& k : TILDE_KEYS)
            if (k.number == p.values[0]) return named_key(k.name, k.modifiers | SHIFT, i + 1);
        return of_kind(Kind::ignored, i + 1);
    }
    while (i < bytes.size() && uint8_t(bytes[i]) >= 0x20 && uint8_t(bytes[i]) <= 0x2F) ++i;
    if (i >= bytes.size()) {
        if (bytes.size() > LONGEST_SEQUENCE) return of_kind(Kind::ignored, bytes.size());
        return timed_out ? key_word(KEY_ESC, 1) : of_kind(Kind::incomplete, 0);
    }
    const char final = bytes[i];
    const size_t length = i + 1;
    if (uint8_t(final) < 0x40 || uint8_t(final) > 0x7E) return of_kind(Kind::ignored, i);   // a broken sequence
    const Parameters p = parse_parameters(parameter_text);
    if (!parameter_text.empty() && parameter_text[0] == '<' && (final == 'M' || final == 'm'))
        return mouse_report(p, final, length);
    if (p.private_marker) {
        // Device attributes and other answers to our queries.
        TerminalInput in = of_kind(Kind::reply, length);
        in.reply = std::string(bytes.substr(2, length - 2));
        return in;
    }
    if (final == '~' || final == '^' || final == '@') {
        int modifiers = modifiers_of(p.values[1]);
        if (final == '^') modifiers |= CTRL;
        if (final == '@') modifiers |= CTRL | SHIFT;
        for (const TildeKey& k : TILDE_KEYS)
            if (k.number == p.values[0]) return named_key(k.name, k.modifiers | modifiers, length);
        return of_kind(Kind::ignored, length);
    }
    for (const LetterKey& k : LETTER_KEYS)
        if (k.final == final) {
            int modifiers = modifiers_of(p.count >= 2 ? p.values[1] : 0);
            if (final == 'Z' || (final >= 'a' && final <= 'd')) modifiers |= SHIFT;
            return named_key(k.name, modifiers, length);
        }
    return of_kind(Kind::ignored, length);
}

// SS3: ESC O and a letter: cursor keys in application mode, F1..F4, and the
// keypad in application keypad mode (SS3 p..y digits, M Enter).
TerminalInput single_shift(std::string_view bytes, bool timed_out)
{
    if (bytes.size() < 3) return timed_out ? named_key("Alt-O", 0, 2) : of_kind(Kind::incomplete, 0);
    const char c = bytes[2];
    if (c >= 'a' && c <= 'd') {
        for (const LetterKey& k : LETTER_KEYS)
            if (k.final == char(c - 'a' + 'A')) return named_key(k.name, CTRL, 3);
    }
    for (const LetterKey& k : LETTER_KEYS)
        if (k.final == c && c != 'Z') return named_key(k.name, 0, 3);
    if (c == 'M') return key_word(KEY_ENTER, 3);
    static constexpr const char KEYPAD[] = "pqrstuvwxyjkmno";
    static constexpr const char KEYPAD_CHARS[] = "0123456789*+-./";
    if (const char* at = std::strchr(KEYPAD, c); at && c)
        return key_word(keyboard_key_for_character(uint8_t(KEYPAD_CHARS[at - KEYPAD])), 3);
    return of_kind(Kind::ignored, 3);
}

// OSC (ESC ]), DCS (ESC P) and APC (ESC _) strings end with ST (ESC \) or,
// for OSC, BEL. The kitty graphics protocol answers in an APC string.
TerminalInput string_sequence(std::string_view bytes, bool timed_out)
{
    for (size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == 0x07 && bytes[1] == ']') return of_kind(Kind::ignored, i + 1);
        if (bytes[i] == ESC && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
            if (bytes[1] != '_') return of_kind(Kind::ignored, i + 2);
            TerminalInput in = of_kind(Kind::reply, i + 2);
            in.reply = std::string(bytes.substr(1, i - 1));
            return in;
        }
    }
    if (bytes.size() > LONGEST_SEQUENCE) return of_kind(Kind::ignored, bytes.size());
    if (!timed_out) return of_kind(Kind::incomplete, 0);
    // Nothing ended it: it was Alt with that character, then what followed.
    const char name[] = {'A', 'l', 't', '-', char(bytes[1]), 0};
    return named_key(name, 0, 2);
}

TerminalInput escape(std::string_view bytes, bool timed_out)
{
    if (bytes.size() == 1) return timed_out ? key_word(KEY_ESC, 1) : of_kind(Kind::incomplete, 0);
    const char c = bytes[1];
    if (c == '[') return control_sequence(bytes, timed_out);
    if (c == 'O') return single_shift(bytes, timed_out);
    if (c == ']' || c == 'P' || c == '_') return string_sequence(bytes, timed_out);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        const char name[] = {'A', 'l', 't', '-', c, 0};
        return named_key(name, 0, 2);
    }
    // Esc pressed on its own, then another key.
    return key_word(KEY_ESC, 1);
}

// A UTF-8 character: the code page 437 character it shows, typed as a PC
// types characters it has no key for (Alt and the keypad: scan code 0).
TerminalInput utf8_character(std::string_view bytes, bool timed_out)
{
    const uint8_t lead = uint8_t(bytes[0]);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n == 1) return of_kind(Kind::ignored, 1);   // a stray continuation byte
    for (size_t i = 1; i < n && i < bytes.size(); ++i)
        if ((uint8_t(bytes[i]) & 0xC0) != 0x80) return of_kind(Kind::ignored, i);
    if (bytes.size() < n) return timed_out ? of_kind(Kind::ignored, bytes.size()) : of_kind(Kind::incomplete, 0);
    const std::string_view character = bytes.substr(0, n);
    for (int code = 0x80; code <= 0xFE; ++code)
        if (character == cp437_utf8(uint8_t(code))) return key_word(uint16_t(code), n);
    return of_kind(Kind::ignored, n);
}

}  // namespace

TerminalInput terminal_decode(std::string_view bytes, bool timed_out)
{
    if (bytes.empty()) return of_kind(Kind::incomplete, 0);
    const uint8_t c = uint8_t(bytes[0]);
    if (c == uint8_t(ESC)) return escape(bytes, timed_out);
    if (c == 0x7F || c == 0x08) return named_key("Backspace", 0, 1);
    if (c == 0x00) return of_kind(Kind::ignored, 1);
    if (c < 0x80) return key_word(keyboard_key_for_character(c), 1);
    return utf8_character(bytes, timed_out);
}
