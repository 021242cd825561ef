// The mouse driver (interrupt 33h) and the host's mouse behind it.
#include "platform/mouse.h"

#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/winlib_text.h"

#include <algorithm>
#include <array>

namespace {

// The counts run since functions 05h/06h last read them; reading zeroes the count but leaves the
// position of the last event.
struct ButtonCounts {
    int presses = 0, releases = 0;
    int press_x = 0, press_y = 0, release_x = 0, release_y = 0;
};

struct Mouse {
    bool installed = false;
    int x = 0, y = 0;                 // exact position, inside the ranges
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    int grid_width = 640, grid_height = 200;
    bool text_grid = true;            // text mode: the pointer moves in whole cells
    // The pointer shows only at 0. Hides nest: two hides from 0 give -2, and it takes two shows to
    // bring it back.
    int show_counter = -1;
    std::array<bool, 2> down{};
    std::array<ButtonCounts, 2> counts{};
    int mickeys_x = 0, mickeys_y = 0;
    uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;
    // The software text cursor as drawn: the cell and what it held.
    bool drawn = false;
    // Kept with the cell so that the saved contents go back to the screen and page they came from,
    // even when another page is current by then.
    TextScreen drawn_screen{};
    int drawn_row = 0, drawn_column = 0;
    uint16_t saved_cell = 0;
};

Mouse mouse;

// Asks interrupt 10h function 0Fh and drops bit 7 of the mode number. With no service behind the
// vector AL stays 0, which counts as a text mode.
uint8_t video_mode()
{
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    return r.al & 0x7F;
}

bool text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// In a text mode the position is rounded down to the cell's first pixel, so 325 reports as 320,
// while mouse.x keeps the exact value and small moves still add up.
int reported_x() { return mouse.text_grid ? mouse.x & ~7 : mouse.x; }
int reported_y() { return mouse.text_grid ? mouse.y & ~7 : mouse.y; }

void restore_cell()
{
    if (!mouse.drawn) return;
    text_cell_write(mouse.drawn_screen, mouse.drawn_row, mouse.drawn_column, mouse.saved_cell);
    mouse.drawn = false;
}

// Shows the software text cursor where the pointer is, when it is shown and
// the screen is in a text mode; takes it away otherwise.
void update_cursor()
{
    bool want = mouse.show_counter == 0 && text_mode(video_mode());
    if (!want) {
        restore_cell();
        return;
    }
    TextScreen s = text_screen();
    // The 640 pointer units are spread over the columns: x 320 is column 40 of 80 or column 20 of
    // 40. The upper limits matter because a program may set a range larger than the screen.
    int row = std::min(reported_y() / 8, s.rows - 1), column = std::min(reported_x() * s.columns / 640, s.columns - 1);
    if (mouse.drawn && row == mouse.drawn_row && column == mouse.drawn_column &&
        s.segment == mouse.drawn_screen.segment && s.page_offset == mouse.drawn_screen.page_offset)
        return;
    // The old cell has to go back before the drawn_* fields and saved_cell are overwritten, as
    // they are the only record of it.
    restore_cell();
    mouse.drawn_screen = s;
    mouse.drawn_row = row;
    mouse.drawn_column = column;
    mouse.saved_cell = text_cell_read(s, row, column);
    // With the default masks a cell 0741h becomes 7041h: the character stays, foreground and
    // background colours swap.
    text_cell_write(s, row, column, uint16_t((mouse.saved_cell & mouse.screen_mask) ^ mouse.cursor_mask));
    mouse.drawn = true;
}

void clamp_position()
{
    // std::clamp needs min <= max, which set_range and reset_driver both keep.
    mouse.x = std::clamp(mouse.x, mouse.min_x, mouse.max_x);
    mouse.y = std::clamp(mouse.y, mouse.min_y, mouse.max_y);
}

void reset_driver()
{
    // Taken off first, while the drawn state still describes the screen. The held buttons are not
    // reset.
    restore_cell();
    uint8_t mode = video_mode();
    mouse.text_grid = text_mode(mode);
    mouse.grid_width = 640;
    mouse.grid_height = 200;
    // Text modes and modes without an entry keep the 640 x 200 grid, which puts the pointer at
    // 320, 100.
    const VideoModeInfo* info = mouse.text_grid ? nullptr : vga_mode_info(mode);
    if (info) {
        mouse.grid_width = info->width;
        mouse.grid_height = info->height;
    }
    mouse.min_x = 0;
    mouse.max_x = mouse.grid_width - 1;
    mouse.min_y = 0;
    mouse.max_y = mouse.grid_height - 1;
    mouse.x = mouse.grid_width / 2;
    mouse.y = mouse.grid_height / 2;
    mouse.show_counter = -1;
    mouse.counts = {};
    mouse.mickeys_x = mouse.mickeys_y = 0;
    mouse.screen_mask = 0x77FF;
    mouse.cursor_mask = 0x7700;
}

void set_range(int16_t low, int16_t high, int& min, int& max)
{
    // The limits may come in either order: 600 and 100 give 100..600, and a pointer at 50 then
    // moves to 100.
    min = std::min(low, high);
    max = std::max(low, high);
    clamp_position();
}

uint16_t button_bits() { return uint16_t((mouse.down[0] ? 1 : 0) | (mouse.down[1] ? 2 : 0)); }

// The whole of AX selects the function and results go back in the same registers; an unknown
// function leaves them unchanged.
void mouse_service(Regs& r)
{
    switch (r.ax) {
    case 0x00:
        reset_driver();
        // AX = FFFFh tells the caller a driver is there, BX the number of buttons.
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 0x01:
        // Stops at 0, so surplus shows do not pile up and a single hide still hides.
        if (mouse.show_counter < 0) ++mouse.show_counter;
        update_cursor();
        break;
    case 0x02:
        --mouse.show_counter;
        update_cursor();
        break;
    case 0x03:
        // A look at the mouse costs a driver call's time, so a loop that
        // waits for the button to come up sees the clock (and a script) move on.
        input_poll();
        input_note_empty_poll();
        r.bx = button_bits();
        r.cx = uint16_t(reported_x());
        r.dx = uint16_t(reported_y());
        break;
    case 0x04:
        // Read as signed, so FFFFh is -1 and is then pulled into the range. The motion counters
        // are not touched.
        mouse.x = int16_t(r.cx);
        mouse.y = int16_t(r.dx);
        clamp_position();
        update_cursor();
        break;
    case 0x05:
    case 0x06: {
        input_poll();
        ButtonCounts& c = mouse.counts[r.bx & 1];
        // Must be taken before AX, which holds the function number, is overwritten with the button
        // bits.
        bool presses = r.ax == 0x05;
        r.ax = button_bits();
        r.bx = uint16_t(presses ? c.presses : c.releases);
        r.cx = uint16_t(presses ? c.press_x : c.release_x);
        r.dx = uint16_t(presses ? c.press_y : c.release_y);
        (presses ? c.presses : c.releases) = 0;
        break;
    }
    case 0x07:
        set_range(int16_t(r.cx), int16_t(r.dx), mouse.min_x, mouse.max_x);
        update_cursor();
        break;
    case 0x08:
        set_range(int16_t(r.cx), int16_t(r.dx), mouse.min_y, mouse.max_y);
        update_cursor();
        break;
    case 0x0A:
        // Only the software text cursor; a hardware cursor request (BX = 1) leaves it as it is.
        if (r.bx == 0) {
            // Without this, update_cursor would find the cursor already drawn in that cell and
            // return before using the new masks.
            restore_cell();
            mouse.screen_mask = r.cx;
            mouse.cursor_mask = r.dx;
            update_cursor();
        }
        break;
    case 0x0B:
        input_poll();
        // Signed motion since the last read, as 16-bit two's complement: -3 is returned as FFFDh.
        r.cx = uint16_t(int16_t(mouse.mickeys_x));
        r.dx = uint16_t(int16_t(mouse.mickeys_y));
        mouse.mickeys_x = mouse.mickeys_y = 0;
        break;
    default:
        break;
    }
}

void install_mouse(const MachineConfig& config)
{
    // A fresh state also forgets a drawn cursor, so nothing from before the boot is written back
    // to the new screen.
    mouse = Mouse{};
    mouse.installed = config.mouse_present;
    if (config.mouse_present) set_interrupt_service(0x33, mouse_service);
}

PAVO_DEVICE(30, "mouse driver", install_mouse);

// Motion counters wrap as the driver's 16-bit registers do.
int wrap16(int v) { return int16_t(uint16_t(v)); }

}  // namespace

// With no service installed the registers come back as passed in: function 0 then returns AX = 0,
// not FFFFh.
Regs mouse_function(uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx)
{
    Regs r;
    r.ax = function;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(0x33, r);
    return r;
}

void mouse_host_move_by(int dx, int dy)
{
    // 8 mickeys per 8 pixels across, 16 per 8 pixels down.
    mouse.mickeys_x = wrap16(mouse.mickeys_x + dx);
    mouse.mickeys_y = wrap16(mouse.mickeys_y + 2 * dy);
    mouse.x += dx;
    mouse.y += dy;
    // Only the position is limited: at x 639 a move of 10 leaves x there but still adds 10 to the
    // motion counter.
    clamp_position();
    if (mouse.installed) update_cursor();
}

// The distance is taken from the exact position, not the reported one, so rounding to cells causes
// no drift.
void mouse_host_move(int x, int y) { mouse_host_move_by(x - mouse.x, y - mouse.y); }

void mouse_host_button(int button, bool down)
{
    if (button != MOUSE_LEFT && button != MOUSE_RIGHT) return;
    bool& state = mouse.down[size_t(button)];
    // A repeated report of the same state is not an event, so the counts hold real changes only.
    if (state == down) return;
    state = down;
    ButtonCounts& c = mouse.counts[size_t(button)];
    if (down) {
        ++c.presses;
        c.press_x = reported_x();
        c.press_y = reported_y();
    } else {
        ++c.releases;
        c.release_x = reported_x();
        c.release_y = reported_y();
    }
}

MouseState mouse_state()
{
    // Positions are the rounded ones a program gets from function 03h, but no input is polled
    // here.
    return {mouse.installed, reported_x(), reported_y(), mouse.min_x, mouse.max_x, mouse.min_y, mouse.max_y,
            mouse.grid_width, mouse.grid_height, mouse.show_counter, mouse.down[0], mouse.down[1],
            mouse.screen_mask, mouse.cursor_mask};
}
