#include "input/picture_loader.h"

#include "board/board_library.h"
#include "board/board_loader.h"
#include "board/card_check.h"
#include "convert/converter.h"
#include "convert/source_pixels.h"
#include "convert/views.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "input/picture_name.h"
#include "platform/dos.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/board_tool_buttons.h"
#include "core/mouse_calls.h"

#include <cstring>

ColourMap colour_map_buffer{};
TargaHeader inspect_header{};
int inspect_handle = -1;
// Rows the picture's file ended before, in the last load.
static int32_t rows_missing = 0;

static void reset_picture_loader()
{
    colour_map_buffer.fill(0);
    inspect_header = TargaHeader{};
    inspect_handle = -1;
    rows_missing = 0;
}
PAVO_STATE_RESET(reset_picture_loader);

// Source coordinates are 16-bit: taller or wider pictures cannot be addressed.
constexpr uint32_t LARGEST_SIDE = 32767;

int16_t ask_preview()
{
    WinHandle window = win_create(3, 63, 0x70);
    if (window == WIN_NONE) return -1;
    int cursor_row = 0, cursor_column = 0;
    win_get_cursor(cursor_row, cursor_column);
    if (win_show(window, 10, 8, 1, 4) != 0) {
        win_destroy(window);
        return -1;
    }
    if (win_write(window, 1, 1, "File too big to display directly - Use Preview Mode (Y/N/Q):") != 0) {
        win_hide(window);
        win_destroy(window);
        return -1;
    }
    int key = win_key_read();
    int hidden = win_hide(window);
    win_set_cursor(cursor_row, cursor_column);
    win_hide_cursor();
    win_destroy(window);
    if (hidden != 0) return -1;
    if (key == 'y' || key == 'Y') return -1;
    if (key == 'q' || key == 'Q') return -3;
    return 0;
}

// A file that opened but is no picture: says why, from its size and first bytes.
static void report_unknown_picture(const char* name, int handle)
{
    const long size = dos_seek(handle, 0, DOS_SEEK_END);
    if (size == 0)
        dos_report_cause("%s is empty", name);
    else if (size > 0 && size < TARGA_HEADER_BYTES)
        dos_report_cause("%s: truncated at byte %ld, inside its header", name, size);
    else
        dos_report_cause("%s is not a picture of any kind PAVO reads (TARGA, PNG, JPEG, WebP, HEIC, AVIF)", name);
}

int16_t inspect_picture(const char* name)
{
    if (read_targa_header(name, inspect_handle, inspect_header) == -1) {
        if (inspect_handle != -1) {
            report_unknown_picture(name, inspect_handle);
            dos_close(inspect_handle);
        }
        inspect_handle = -1;
        return -2;
    }
    dos_close(inspect_handle);
    inspect_handle = -1;
    const TargaHeader& h = inspect_header;
    if (h.width > LARGEST_SIDE || h.height > LARGEST_SIDE) {
        dos_report_cause("the picture is %u x %u pixels; pictures of up to %u pixels a side are taken", unsigned(h.width),
                         unsigned(h.height), unsigned(LARGEST_SIDE));
        return -2;
    }
    // Without a width or a height there is no picture, for the board or the file.
    if (!targa_has_pixels(h)) return -2;

    source_window = {0, 0, int16_t(h.width - 1), int16_t(h.height - 1)};
    fit_view_rect();
    reset_draw_windows();

    if (h.width > frame_extent.last_column + 1 || h.height > frame_extent.last_row + 1) {
        if (!run_state.board_active || run_state.batch_mode) return 0;
        int16_t answer = ask_preview();
        if (answer == -3) return -3;
        if (answer == -1) fit_preview();
        return 0;
    }
    return run_state.card_present;
}

// The picture reduced into the frame through the view mapping, column 511
// left as the board clear leaves it.
static void copy_preview_to_board()
{
    board_clear(0);
    for (int16_t y = frame_extent.first_row; y <= frame_extent.last_row; ++y) {
        int16_t picture_y = source_y(y);
        if (picture_y > source_window.last_row - 1) break;
        for (int16_t x = 0; x < frame_extent.last_column; ++x) {
            int16_t picture_x = source_x(x);
            if (picture_x > source_window.last_column - 1) break;
            board_write_pixel(uint16_t(source_pixel(picture_x, picture_y) & 0x7FFF), x, y);
        }
    }
}

// The board's own pictures, 16-bit words in rows, go from the file straight
// into its window; the board takes no other pixels as they are stored.
static bool board_takes_file(const TargaHeader& h)
{
    return (h.image_type == 2 || h.image_type == 10) && (h.pixel_depth == 15 || h.pixel_depth == 16);
}

// Any other picture that fits the frame reaches the board through the file
// reader, pixel by pixel, as the same colour words a conversion from the
// file reads; the reader is released afterwards. The reader's status.
static int16_t copy_file_to_board(const char* name)
{
    const int16_t opened = picture_open(name, colour_map_buffer);
    if (opened != 0) return opened;
    rows_missing = picture_rows_missing();
    const int16_t last_x = int16_t(inspect_header.width - 1), last_y = int16_t(inspect_header.height - 1);
    for (int16_t y = 0; y <= last_y; ++y)
        for (int16_t x = 0; x <= last_x; ++x)
            board_write_pixel(uint16_t(source_colour_word(picture_pixel(x, y)) & 0x7FFF), x, y);
    return picture_close();
}

int32_t loaded_rows_missing() { return rows_missing; }

int16_t load_picture(const char* name)
{
    hide_mouse();
    view_scale = 1.0;
    draw_scale = 1.0;
    reset_views();
    run_state.board_active = run_state.card_present;
    run_state.preview_mode = 0;
    rows_missing = 0;

    // A name the reader cannot open is no readable picture. The header is
    // checked, and a board picture loaded, from the file the reader opens
    // (".TGA" added to a name without a dot), not from another file that
    // happens to have the bare name.
    char file[PICTURE_NAME_BUFFER];
    const bool name_fits = picture_file_name(name, file);
    int16_t where = name_fits ? inspect_picture(file) : -2;
    if (where == -2) {
        source_is_frame();
        run_state.board_active = run_state.card_present;
        return -1;
    }
    if (where == -3) {
        run_state.board_active = run_state.card_present;
        return -3;
    }
    run_state.board_active = where;

    int16_t result = 0;
    if (run_state.board_active && !run_state.preview_mode) {
        board_clear(0);
        if (board_takes_file(inspect_header)) {
            if (board_load_picture(file) != 0) return -1;
            rows_missing = board_picture_rows_missing();
        } else if (copy_file_to_board(file) != 0) {
            return -1;
        }
    } else {
        set_picture_name(name);
        result = picture_open(run_state.picture_name, colour_map_buffer);
        rows_missing = picture_rows_missing();
        source_window.first_column = 0;
        source_window.first_row = 0;
        reset_draw_windows();
        if (run_state.card_present && run_state.preview_mode) copy_preview_to_board();
    }

    restart_board_tools();
    show_mouse();
    // Clicks made while the picture loaded must not become clicks on the screen.
    mouse_press_count(0);
    return result;
}
