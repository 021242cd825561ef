// What can compete with the board's memory window in upper memory: an
// adapter ROM in C000h-DFFFh and the page frame of an expanded-memory
// manager. Both come from the machine's configuration (board_rom_image,
// board_rom_segment, ems_page_frame); tests may also place them directly.
//
// An adapter ROM begins with 55h AAh and its length in 512-byte blocks.
// An expanded-memory manager is a device driver whose header, at the segment
// the interrupt 67h vector points to, carries the name "EMMXXXX0" at offset
// 10; interrupt 67h AH=41h returns its page frame segment in BX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Maps `size` bytes of ROM at segment:0 (read only), over whatever the
// paragraphs held. Several ROMs may be installed until the next boot.
void adapter_rom_install(uint16_t segment, const uint8_t* image, size_t size);
// A ROM image of `blocks` 512-byte blocks with the adapter signature (55h
// AAh, length byte) and a recognisable pattern behind it.
std::vector<uint8_t> adapter_rom_image(uint8_t blocks);

// Loads an expanded-memory manager with its 64 KB page frame at `page_frame`.
void ems_install(uint16_t page_frame);
// Where the manager's driver header sits.
constexpr uint16_t EMS_DRIVER_SEGMENT = 0x0E00;
