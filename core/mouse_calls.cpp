/*
 * Sends the mouse driver calls through one helper, which returns a default Regs without calling
 * the driver while mouse_present is false.
 */
#include "core/mouse_calls.h"

#include "core/settings.h"
#include "platform/machine.h"
#include "platform/mouse.h"

namespace {

Regs mouse_call(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    if (!run_state.mouse_present) return Regs{};
    return mouse_function(function, bx, cx, dx);
}

}  // namespace

void hide_mouse() { mouse_call(2); }

void reset_mouse() { mouse_call(0); }

void show_mouse() { mouse_call(1); }

int16_t mouse_press_count(int16_t button)
{
    // Tested here as well, so that the count without a driver is 0 whatever a default Regs holds
    // in bx.
    if (!run_state.mouse_present) return 0;
    return int16_t(mouse_call(5, uint16_t(button)).bx);
}

void set_mouse_position(int16_t x, int16_t y) { mouse_call(4, 0, uint16_t(x), uint16_t(y)); }

void set_mouse_range(int16_t max_x, int16_t max_y)
{
    mouse_call(7, 0, 0, uint16_t(max_x));
    mouse_call(8, 0, 0, uint16_t(max_y));
}
