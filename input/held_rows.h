// The reader's boundary for the conversion engine: the picture rows the
// reader holds, handed out as colour words (red 14..10, green 9..5, blue
// 4..0; bit 15 the file's attribute bit). An answer stays good until the
// reader next loads its row buffer; the cursor below knows when that is.
#pragma once

#include "input/picture_reader.h"

#include <cstdint>

// The last column the reader serves; -1 while no picture is open.
inline int32_t held_last_column() { return picture_reader.max_x; }

// The colour words of row y (row 0 at the bottom) when the reader holds
// it, else nullptr. The answers for the last rows asked are kept (a
// converter asks for the same few rows all along a screen row).
const uint16_t* held_row(int32_t y);

// Row y's held colour words for a walk along the row: the reader is asked
// once, and again only after it has loaded other rows.
struct HeldRowCursor {
    int32_t y = 0;
    uint32_t loads = 0;
    const uint16_t* words = nullptr;

    explicit HeldRowCursor(int32_t row = 0) : y(row), loads(~picture_reader.buffer_loads) {}
    [[gnu::always_inline]] const uint16_t* get()
    {
        if (loads != picture_reader.buffer_loads) {
            words = held_row(y);
            loads = picture_reader.buffer_loads;
        }
        return words;
    }
};
