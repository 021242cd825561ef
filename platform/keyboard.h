// The PC keyboard and its BIOS (interrupt 16h).
//
// Keys wait in a type-ahead buffer of 16 words, scan code << 8 | character
// code, as the BIOS keeps it: a circular buffer whose head and tail never
// meet when it is full, so it holds 15 keys. The keyboard interrupt puts a
// typed key there (keyboard_type); the Ins key also flips the Insert toggle,
// bit 7 of the shift state.
//
// Interrupt 16h: AH=00h read (waits), 01h peek (carry set: no key), 02h shift
// state in AL, 05h push CX (AL=0 done, 1 buffer full). 10h, 11h, 12h answer as
// 00h, 01h, 02h.
#pragma once

#include <cstdint>
#include <string>

constexpr int KEY_BUFFER_WORDS = 16;
constexpr uint8_t SHIFT_INSERT = 0x80;

// Keys by their BIOS words.
constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_INS = 0x5200;

// A key typed on the keyboard (what the keyboard interrupt does). False when
// the buffer is full: the key is lost, as on a PC.
bool keyboard_type(uint16_t key);
// Keys waiting in the buffer.
int keyboard_buffered();
uint8_t keyboard_shift_state();

// The BIOS word of a key named as a script or a front end names it: a single
// character ("a", "A", "5", "/"), Enter, Esc, Tab, Backspace, Space, Ins, Del,
// Home, End, PgUp, PgDn, Up, Down, Left, Right, F1..F10, Shift-, Ctrl- and
// Alt-F1..F10, Alt-A..Alt-Z, Ctrl-Left, Ctrl-Right, Ctrl-Home, Ctrl-End, Ctrl-PgUp,
// Ctrl-PgDn, Shift-Tab (names without regard to case, except single
// characters). False when the name is not a key.
bool keyboard_key_from_name(const std::string& name, uint16_t& key);
// The BIOS word a character key gives on a US keyboard (scan code 0 for a
// character no key gives).
uint16_t keyboard_key_for_character(uint8_t character);
