// The EXIF orientation tag (0112h) read by hand: a TIFF header ("II*\0" or
// "MM\0*"), the offset of its first directory, and that directory's 12-byte
// entries. One short tag of one value is all a picture needs turning by;
// every offset is checked against the block's end.
#include "platform/photo_decoders.h"

#include <cstring>

int exif_orientation(const uint8_t* data, size_t size)
{
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8) return 1;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return 1;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(data[at] | data[at + 1] << 8) : uint32_t(data[at] << 8 | data[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42) return 1;
    const uint32_t directory = u32(4);
    if (directory > size - 2) return 1;
    const uint32_t entries = u16(directory);
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t at = size_t(directory) + 2 + 12 * size_t(e);
        if (at + 12 > size) break;
        if (u16(at) != 0x0112) continue;
        const uint32_t type = u16(at + 2), count = u32(at + 4);
        if (type != 3 || count != 1) return 1;   // SHORT, one value
        const uint32_t value = u16(at + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}
