#include "input/held_rows.h"

#include "core/state_reset.h"

#include <array>
#include <cstddef>

namespace {

// The answers by row mod 4, each with the reader's load count it was given at.
struct HeldRowMemo {
    uint32_t loads = ~0u;
    int32_t y = 0;
    const uint16_t* words = nullptr;
};
std::array<HeldRowMemo, 4> held_row_memo;

void reset_held_row_memo() { held_row_memo.fill(HeldRowMemo{}); }
PAVO_STATE_RESET(reset_held_row_memo);

}  // namespace

const uint16_t* held_row(int32_t y)
{
    HeldRowMemo& m = held_row_memo[std::size_t(y & 3)];
    if (m.loads == picture_reader.buffer_loads && m.y == y) return m.words;
    m = {picture_reader.buffer_loads, y, picture_held_words(y)};
    return m.words;
}
