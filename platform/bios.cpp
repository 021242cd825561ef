// Register-level wrappers over the BIOS interrupts.
#include "platform/bios.h"

#include "platform/machine.h"

void bios_set_video_mode(uint8_t mode)
{
    Regs r;
    r.ah = 0x00;
    r.al = mode;
    int86(0x10, r);
}

uint8_t bios_get_video_mode()
{
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    return r.al;
}

void bios_video7_extended_mode(uint8_t mode)
{
    Regs r;
    // The word fills both halves at once: AH=6Fh, AL=05h.
    r.ax = 0x6F05;
    r.bl = mode;
    int86(0x10, r);
}

void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line)
{
    Regs r;
    r.ah = 0x01;
    r.ch = start_line;
    r.cl = end_line;
    int86(0x10, r);
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column)
{
    Regs r;
    r.ah = 0x02;
    r.bh = page;
    r.dh = row;
    r.dl = column;
    int86(0x10, r);
}

// The shape is CX as it comes, start line in the high byte and end line in the low one, so its two
// bytes are what bios_set_cursor_shape takes.
void bios_get_cursor(uint8_t page, uint8_t& row, uint8_t& column, uint16_t& shape)
{
    Regs r;
    r.ah = 0x03;
    r.bh = page;
    int86(0x10, r);
    row = r.dh;
    column = r.dl;
    shape = r.cx;
}

void bios_write_dot(uint16_t x, uint16_t y, uint8_t colour)
{
    Regs r;
    r.ah = 0x0C;
    r.al = colour;
    r.bh = 0;
    r.cx = x;
    r.dx = y;
    int86(0x10, r);
}

uint8_t bios_read_dot(uint16_t x, uint16_t y)
{
    Regs r;
    r.ah = 0x0D;
    r.bh = 0;
    r.cx = x;
    r.dx = y;
    int86(0x10, r);
    return r.al;
}

void bios_teletype(char character)
{
    Regs r;
    r.ah = 0x0E;
    r.al = uint8_t(character);
    r.bh = 0;
    r.bl = 0x07;   // DOS console output draws graphics-mode text in colour 7
    int86(0x10, r);
}

void bios_set_blink(bool blink)
{
    Regs r;
    r.ax = 0x1003;
    r.bl = blink ? 1 : 0;
    int86(0x10, r);
}

void bios_set_palette_register(uint8_t index, uint8_t value)
{
    Regs r;
    r.ax = 0x1000;
    r.bl = index;
    r.bh = value;
    int86(0x10, r);
}

void bios_set_all_palette_registers(const uint8_t* table17)
{
    Regs r;
    r.ax = 0x1002;
    // The cast only suits the type of the buffer field; the service reads the table: 16 palette
    // registers, then the overscan.
    r.buffer = const_cast<uint8_t*>(table17);
    int86(0x10, r);
}

// `count` is in DAC registers of three bytes each, so `rgb` must hold 3 * count bytes: 768 for all
// 256.
void bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* rgb)
{
    Regs r;
    r.ax = 0x1012;
    r.bx = first;
    r.cx = count;
    r.buffer = const_cast<uint8_t*>(rgb);
    int86(0x10, r);
}

bool bios_disk_verify(uint8_t drive)
{
    Regs r;
    r.ah = 0x04;
    r.al = 1;      // one sector
    r.ch = 0;      // cylinder 0
    r.cl = 1;      // sector 1
    r.dh = 0;      // head 0
    r.dl = drive;
    r.carry = true;  // no disk service: the drive did not answer
    int86(0x13, r);
    return !r.carry;
}

uint16_t bios_key_read()
{
    Regs r;
    r.ah = 0x00;
    int86(0x16, r);
    return r.ax;
}

// The key stays in the buffer; bios_key_read takes it out.
bool bios_key_peek(uint16_t& key)
{
    Regs r;
    r.ah = 0x01;
    r.carry = true;  // ZF analogue: carry set = no key waiting
    int86(0x16, r);
    // Written whether or not a key waits, so the caller may use `key` only when the result is
    // true.
    key = r.ax;
    return !r.carry;
}

uint8_t bios_shift_state()
{
    Regs r;
    r.ah = 0x02;
    int86(0x16, r);
    return r.al;
}

// `key` has the layout bios_key_read returns, scan code in the high byte. The service answers AL=0
// when the key was stored.
bool bios_key_push(uint16_t key)
{
    Regs r;
    r.ah = 0x05;
    r.cx = key;
    int86(0x16, r);
    return r.al == 0;
}

// Peeking first keeps the read from waiting: it runs only when a key is there, and each read
// removes one, until the peek finds none.
void bios_key_flush()
{
    uint16_t key;
    while (bios_key_peek(key)) bios_key_read();
}
