/*
 * Shows the spot meter and crop buttons in the colours of their run_state flags, and puts both
 * tools back to off once a new picture is in place. The faces read the flags, so each flag is
 * cleared before its button is drawn. A load that does not finish skips the restart and passes its
 * status on.
 */
#include "screen/board_tool_buttons.h"

#include "convert/views.h"
#include "core/mouse_calls.h"
#include "core/settings.h"
#include "input/picture_loader.h"
#include "screen/board_outlines.h"
#include "screen/control_layout.h"
#include "platform/winlib.h"

void draw_spot_meter()
{
    const CellRect& r = control_layout.spot_meter;
    // The blank after ON covers the last F of a previous OFF.
    if (run_state.spot_meter_on) win_print(r.row0, r.column0, "SPOT METER ON ", BLACK, LIGHTGREY);
    else win_print(r.row0, r.column0, "SPOT METER OFF", WHITE, BLACK);
}

void draw_crop()
{
    const CellRect& r = control_layout.crop;
    if (run_state.crop_on) win_print(r.row0, r.column0, "CROP ON ", BLACK, LIGHTGREY);
    else win_print(r.row0, r.column0, "CROP OFF", WHITE, BLACK);
}

void restart_board_tools()
{
    recompute_views();
    mark_outlines_not_drawn();
    run_state.crop_on = 0;
    draw_crop();
    run_state.spot_meter_on = 0;
    draw_spot_meter();
}

int16_t load_picture_on_screen(const char* name)
{
    const int16_t status = load_picture(name);
    if (!picture_load_finished()) return status;
    restart_board_tools();
    show_mouse();
    // Clicks made while the picture loaded must not become clicks on the screen.
    mouse_press_count(0);
    return status;
}
