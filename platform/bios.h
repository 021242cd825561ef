// The PC BIOS services the program calls, each one interrupt call with the
// registers the BIOS documents. The services themselves live with their
// devices (video: int 10h, disk: int 13h, keyboard: int 16h).
#pragma once

#include <cstdint>

// Video BIOS, int 10h.
void bios_set_video_mode(uint8_t mode);                              // AH=00h AL=mode
uint8_t bios_get_video_mode();                                       // AH=0Fh -> AL
void bios_video7_extended_mode(uint8_t mode);                        // AX=6F05h BL=mode
void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line);    // AH=01h CH, CL (CH bit 5: hidden)
void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column);  // AH=02h
void bios_get_cursor(uint8_t page, uint8_t& row, uint8_t& column, uint16_t& shape);  // AH=03h
void bios_write_dot(uint16_t x, uint16_t y, uint8_t colour);         // AH=0Ch page 0
uint8_t bios_read_dot(uint16_t x, uint16_t y);                       // AH=0Dh page 0
// AH=0Dh page 0 for dots x .. x + count - 1 of row y in turn, in one step
// while the video BIOS serves int 10h itself.
void bios_read_dot_row(uint16_t x, uint16_t y, int count, uint8_t* out);
// AH=0Ch page 0 for dots x .. x + count - 1 of row y in turn, colour i to
// dot x + i, in one step while the video BIOS serves int 10h itself.
void bios_write_dot_row(uint16_t x, uint16_t y, int count, const uint8_t* colours);
void bios_teletype(char character);                                  // AH=0Eh
void bios_set_palette_register(uint8_t index, uint8_t value);        // AX=1000h BL, BH
void bios_set_blink(bool blink);                                     // AX=1003h BL: 1 blink, 0 bright backgrounds
void bios_set_all_palette_registers(const uint8_t* table17);         // AX=1002h ES:DX
void bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* rgb);  // AX=1012h BX, CX, ES:DX

// Disk BIOS, int 13h: verify one sector (cylinder 0, head 0, sector 1) of a
// floppy drive (0 = A:, 1 = B:). True when the drive answered.
bool bios_disk_verify(uint8_t drive);

// Keyboard BIOS, int 16h. A key is scan code << 8 | character code.
// The services report "no key" (ZF on a real BIOS) as Regs::carry set.
uint16_t bios_key_read();                 // AH=00h, waits for a key
bool bios_key_peek(uint16_t& key);        // AH=01h, true when a key is waiting
uint8_t bios_shift_state();               // AH=02h (bit 7: Insert on)
bool bios_key_push(uint16_t key);         // AH=05h, false when the buffer is full
void bios_key_flush();                    // empties the type-ahead buffer
