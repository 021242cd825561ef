// The keyboard: the type-ahead buffer, the shift state, interrupt 16h, and
// the names of keys for scripts and front ends.
#include "platform/keyboard.h"

#include "platform/frontend.h"
#include "platform/machine.h"

#include <array>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

struct Keyboard {
    std::array<uint16_t, KEY_BUFFER_WORDS> buffer{};
    // head is the next word to take, tail the next one to fill.
    int head = 0, tail = 0;     // head == tail: empty; the BIOS never fills the last word
    uint8_t shift = 0;
};

Keyboard keyboard;

bool buffer_empty() { return keyboard.head == keyboard.tail; }

// One word stays unused, since a completely full ring would look empty. With head 0 and tail 15,
// next is 0 and the key is refused, leaving 15 keys held.
bool buffer_put(uint16_t key)
{
    int next = (keyboard.tail + 1) % KEY_BUFFER_WORDS;
    if (next == keyboard.head) return false;
    keyboard.buffer[keyboard.tail] = key;
    keyboard.tail = next;
    return true;
}

// The caller must know that a key is waiting. On an empty buffer this would return a stale word
// and move head past tail, after which 15 keys would seem to be buffered.
uint16_t buffer_take()
{
    uint16_t key = keyboard.buffer[keyboard.head];
    keyboard.head = (keyboard.head + 1) % KEY_BUFFER_WORDS;
    return key;
}

// AH=00h: a key, waiting for one. Once input has ended the answer is Esc.
uint16_t read_key()
{
    for (;;) {
        input_poll();
        // Buffered keys go out before the end of input is considered, so those typed before the
        // end are still read.
        if (!buffer_empty()) {
            input_note_key_read();
            return buffer_take();
        }
        if (input_ended()) {
            input_note_key_after_end();
            return KEY_ESC;
        }
        input_wait_for_event();
    }
}

// A function number not listed here leaves the registers as they were, and so does an empty peek,
// apart from the carry flag.
void keyboard_service(Regs& r)
{
    switch (r.ah) {
    case 0x00:
    case 0x10:
        r.ax = read_key();
        break;
    case 0x01:
    case 0x11:
        input_poll();
        if (buffer_empty()) {
            input_note_empty_poll();
            r.carry = true;
        } else {
            // Head does not move, so the next read gets this same key.
            r.ax = keyboard.buffer[keyboard.head];
            r.carry = false;
        }
        break;
    case 0x02:
    case 0x12:
        r.al = keyboard.shift;
        break;
    case 0x05:
        // Goes straight to the buffer, so pushing Ins this way does not flip the Insert toggle as
        // keyboard_type does.
        r.al = buffer_put(r.cx) ? 0 : 1;
        break;
    default:
        break;
    }
}

void install_keyboard(const MachineConfig&)
{
    // Each boot drops waiting keys and turns the Insert toggle off.
    keyboard = Keyboard{};
    set_interrupt_service(0x16, keyboard_service);
}

PAVO_DEVICE(25, "keyboard", install_keyboard);

// --- key names -------------------------------------------------------------------

// Scan codes of the US keyboard's character keys, unshifted and shifted.
struct CharacterKey {
    uint8_t scan;
    char plain, shifted;
};
constexpr CharacterKey CHARACTER_KEYS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct NamedKey {
    const char* name;
    uint16_t key;
};
// Compared whole, before any modifier prefix is split off. Ctrl-Left and its like must be listed
// here, because the prefix code accepts only function keys and letters.
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", KEY_ENTER}, {"Esc", KEY_ESC},     {"Escape", KEY_ESC}, {"Tab", 0x0F09},
    {"Backspace", 0x0E08}, {"Space", 0x3920},   {"Ins", KEY_INS},    {"Insert", KEY_INS},
    {"Del", 0x5300},      {"Delete", 0x5300},   {"Home", 0x4700},    {"End", 0x4F00},
    {"PgUp", 0x4900},     {"PgDn", 0x5100},     {"Up", 0x4800},      {"Down", 0x5000},
    {"Left", 0x4B00},     {"Right", 0x4D00},
    // The keys a PC keyboard gives with Ctrl held (and Shift+Tab).
    {"Ctrl-Left", 0x7300}, {"Ctrl-Right", 0x7400}, {"Ctrl-Home", 0x7700}, {"Ctrl-End", 0x7500},
    {"Ctrl-PgUp", 0x8400}, {"Ctrl-PgDn", 0x7600},  {"Shift-Tab", 0x0F00},
};

// Function keys: F1..F10 give scan codes 3Bh..44h; with Shift 54h.., Ctrl 5Eh.., Alt 68h...
bool function_key(const char* text, uint8_t first_scan, uint16_t& key)
{
    // `key` is written only on success. The character byte is zero: F10 with first scan code 3Bh
    // gives 3Bh + 9 = 44h, so 4400h.
    if (std::toupper(uint8_t(text[0])) != 'F') return false;
    char* end = nullptr;
    long n = std::strtol(text + 1, &end, 10);
    // Refuses a bare "F" and anything left over after the number, as in "F1x".
    if (end == text + 1 || *end || n < 1 || n > 10) return false;
    key = uint16_t((first_scan + n - 1) << 8);
    return true;
}

}  // namespace

// Scan code 52h with character '0' is the keypad digit, not Ins, so 5200h flips the toggle and
// 5230h does not.
bool keyboard_type(uint16_t key)
{
    // The Insert toggle flips with every press of Ins, whether or not the
    // buffer has room for the key.
    if (key >> 8 == 0x52 && (key & 0xFF) != '0') keyboard.shift ^= SHIFT_INSERT;
    return buffer_put(key);
}

int keyboard_buffered()
{
    // Adding the buffer size keeps the difference from going negative once tail has wrapped: head
    // 14 and tail 2 give 4.
    return (keyboard.tail - keyboard.head + KEY_BUFFER_WORDS) % KEY_BUFFER_WORDS;
}

uint8_t keyboard_shift_state() { return keyboard.shift; }

uint16_t keyboard_key_for_character(uint8_t character)
{
    // These come first because 08h, 09h and 0Dh would otherwise be taken for Ctrl-H, Ctrl-I and
    // Ctrl-M below.
    switch (character) {
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0D: return KEY_ENTER;
    case 0x1B: return KEY_ESC;
    default: break;
    }
    // Both characters of a key share its scan code: 'a' gives 1E61h, 'A' 1E41h. For 03h the Ctrl
    // step looks up 'c' (2E63h) and yields 2E03h; every letter is in the table, so the recursion
    // goes one level deep.
    for (const CharacterKey& k : CHARACTER_KEYS)
        if (k.plain == char(character) || k.shifted == char(character)) return uint16_t(k.scan << 8 | character);
    // Ctrl + letter gives 01h..1Ah with the letter's scan code.
    if (character >= 1 && character <= 26)
        return uint16_t((keyboard_key_for_character(uint8_t('a' + character - 1)) & 0xFF00) | character);
    return character;
}

bool keyboard_key_from_name(const std::string& name, uint16_t& key)
{
    // Single characters keep their case here, unlike the names below. A blank is refused and has
    // to be written as "Space".
    if (name.size() == 1) {
        uint8_t c = uint8_t(name[0]);
        if (c < 0x21 || c > 0x7E) return false;
        key = keyboard_key_for_character(c);
        return true;
    }
    for (const NamedKey& k : NAMED_KEYS)
        if (strcasecmp(name.c_str(), k.name) == 0) {
            key = k.key;
            return true;
        }
    const char* text = name.c_str();
    if (function_key(text, 0x3B, key)) return true;
    struct Modifier {
        const char* prefix;
        uint8_t first_function_scan;
    };
    // The scan code also tells the modifiers apart in the letter case below, so changing one here
    // means changing the comparisons there.
    static constexpr Modifier MODIFIERS[] = {{"Shift-", 0x54}, {"Ctrl-", 0x5E}, {"Alt-", 0x68}};
    for (const Modifier& m : MODIFIERS) {
        size_t n = std::strlen(m.prefix);
        // Requiring something after the prefix guarantees that `rest` has a first character, so
        // rest[1] is at worst the terminating zero.
        if (name.size() <= n || strncasecmp(text, m.prefix, n) != 0) continue;
        const char* rest = text + n;
        if (function_key(rest, m.first_function_scan, key)) return true;
        if (rest[1] == 0 && std::isalpha(uint8_t(rest[0]))) {
            // The lower-case letter supplies the scan code: Alt-A becomes 1E00h, Ctrl-A 1E01h and
            // Shift-A 1E41h. Ctrl-H therefore gives 2308h, with the scan code of H, not the 0E08h
            // of Backspace.
            uint16_t letter = keyboard_key_for_character(uint8_t(std::tolower(uint8_t(rest[0]))));
            if (m.first_function_scan == 0x68) key = letter & 0xFF00;                  // Alt: scan code only
            else if (m.first_function_scan == 0x5E) key = (letter & 0xFF00) | uint16_t(std::tolower(uint8_t(rest[0])) - 'a' + 1);
            else key = keyboard_key_for_character(uint8_t(std::toupper(uint8_t(rest[0]))));
            return true;
        }
        // No other prefix can match once one has, so the name is not a key.
        return false;
    }
    return false;
}
