/*
 * Paints the fixed parts of the text panel from the layout table, then has each row of the control
 * table draw its own face. Later steps write over earlier ones: boxes come first, then the colours
 * of their insides, then the texts on them. The contents of the fields come last of all, from
 * their owners, when the whole screen is restored.
 */
#include "screen/control_screen.h"

#include "board/card_check.h"
#include "core/settings.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_rows.h"
#include "screen/output_name.h"
#include "screen/picture_browser.h"

namespace {

// Box characters of code page 437 where the list's frame meets the scroll
// column's: a junction opening downwards on the top edge, upwards on the bottom.
constexpr const char* JUNCTION_DOWN = "\xC2";
constexpr const char* JUNCTION_UP = "\xC1";
// In code page 437 the codes 0x18 and 0x19 show as an up and a down arrow.
constexpr const char* ARROW_UP = "\x18";
constexpr const char* ARROW_DOWN = "\x19";

void recolour(const CellRect& r, uint8_t fg, uint8_t bg) { win_recolour(r.row0, r.column0, r.row1, r.column1, fg, bg); }

// A frame one cell outside the rectangle.
void frame_around(const CellRect& r)
{
    // The cells around the rectangle must be free for the frame: the picture path on row 5 takes
    // rows 4 to 6.
    win_box(r.row0 - 1, r.column0 - 1, r.row1 + 1, r.column1 + 1, GREEN, BLACK);
}

void print_at(const CellAt& at, const char* text, uint8_t fg, uint8_t bg) { win_print(at.row, at.column, text, fg, bg); }

void draw_title_bar()
{
    const ControlLayout& l = control_layout;
    const CellRect& bar = l.title_bar;
    win_box(bar.row0, bar.column0, bar.row1, bar.column1, GREEN, BLACK);
    // One cell in from the box on each side, so the green edge keeps its colour.
    win_recolour(bar.row0 + 1, bar.column0 + 1, bar.row1 - 1, bar.column1 - 1, BLACK, WHITE);
    print_at(l.version, " PAVO Ver 1.83", BLACK, LIGHTGREY);
    if (run_state.pal_video) print_at(l.pal_note, " PAL    ", BLACK, LIGHTGREY);
    print_at(l.title_line_2, TITLE_LINE_2, BLACK, LIGHTGREY);
    print_at(l.board_name, board_name, BLACK, LIGHTGREY);
}

void draw_frames()
{
    const ControlLayout& l = control_layout;
    frame_around(l.picture_path);
    frame_around(l.picture_list);
    frame_around(l.scroll_column);
    frame_around(l.typed_name);
    recolour(l.typed_name, BLACK, WHITE);
    // The list's frame ends in column 20 and the scroll column's begins there, so they share that
    // edge. The junctions go on it at rows 7 and 17, after both frames, whose corners would
    // otherwise replace them.
    win_print(l.picture_list.row0 - 1, l.scroll_column.column0 - 1, JUNCTION_DOWN, GREEN, BLACK);
    win_print(l.picture_list.row1 + 1, l.scroll_column.column0 - 1, JUNCTION_UP, GREEN, BLACK);

    print_at(l.picture_path_title, "Picture Path", WHITE, BLACK);
    recolour(l.picture_path, BLACK, LIGHTGREY);
    print_at(l.pictures_title, "Pictures", WHITE, BLACK);
    recolour(l.picture_list, LIGHTGREY, BLACK);

    recolour(l.scroll_up, BLACK, WHITE);
    recolour(l.scroll_down, BLACK, WHITE);
    // Each arrow button is three cells wide, columns 21 to 23, and the arrow goes in the middle
    // one.
    win_print(l.scroll_up.row0, l.scroll_up.column0 + 1, ARROW_UP, BLACK, LIGHTGREY);
    win_print(l.scroll_down.row0, l.scroll_down.column0 + 1, ARROW_DOWN, BLACK, LIGHTGREY);

    frame_around(l.output_name);
    print_at(l.output_name_title, "Output File Name", WHITE, BLACK);
    recolour(l.output_name, BLACK, WHITE);
}

// The names of the button groups beside them.
void draw_labels()
{
    const ControlLayout& l = control_layout;
    print_at(l.cga_label, "CGA", WHITE, BLUE);
    print_at(l.ega_label, "EGA", WHITE, BLUE);
    print_at(l.vga_label, "VGA", WHITE, BLUE);
    print_at(l.vga_plus_label, "VGA+", WHITE, BLUE);
    print_at(l.pattern_label, "Pattern", WHITE, BLUE);
    print_at(l.brightness_label, "Brightness", WHITE, BLUE);
    print_at(l.diffusion_label, "Diffusion", WHITE, BLUE);
}

}  // namespace

void draw_control_screen(void (*after_mode_buttons)())
{
    draw_title_bar();
    draw_frames();
    draw_labels();
    for (const ControlRow& row : control_rows()) {
        // Fields have no face and are passed over here.
        if (row.face) row.face(row.mode);
        // Only the last mode button has this mode number; rows outside the mode buttons carry -1.
        // The palette option's row comes later, so its face shows whatever setting the callback
        // leaves.
        if (row.mode == DISPLAY_MODES - 1 && after_mode_buttons) after_mode_buttons();
    }
}

void draw_control_screen_and_fields()
{
    // The panel has to come first, because draw_frames recolours the cells of the three fields
    // filled in below.
    draw_control_screen();
    draw_picture_path();
    draw_picture_list();
    draw_output_name();
}
