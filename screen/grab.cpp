// GRAB: the board shows live video until the user clicks the left mouse
// button or presses Ins; the frame on the board then is captured and held,
// and becomes the picture of the next conversion.
#include "screen/grab.h"

#include "board/board_library.h"
#include "board/card_check.h"
#include "convert/views.h"
#include "core/settings.h"
#include "core/services.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/board_tool_buttons.h"
#include "screen/grab_button.h"
#include "core/mouse_calls.h"
#include "screen/picture_list.h"
#include "screen/picture_list_view.h"

namespace {

constexpr unsigned MESSAGE_TICKS = 25;

// The user waits for the trigger: a left click or Ins. Other keys are
// taken and ignored, and a press from before the grab has been discarded.
void wait_for_trigger()
{
    for (;;) {
        if (run_state.mouse_present && mouse_press_count(0) > 0) return;
        if (win_key_waiting() && win_key_read() == SCAN_INS) return;
    }
}

// Nothing came from the board within the frame waits: a card without a
// video signal, or one that does not answer. The frame buffer keeps what it
// held; the user is told on the button, as control screen problems are.
void report_no_video()
{
    beep();
    win_print(GRAB_ROW, GRAB_COLUMN, "NO VIDEO", WHITE, RED);
    win_wait_ticks(MESSAGE_TICKS);
}

}  // namespace

ControlOutcome grab()
{
    draw_grab_button(true);

    // No file is the picture source any more.
    select_picture(-1);
    draw_picture_list();
    win_key_flush();
    if (run_state.mouse_present) mouse_press_count(0);
    hide_mouse();

    // The tools start again on the new picture.
    restart_board_tools();

    bool signal = board_live() == 0;
    wait_for_trigger();
    signal = board_capture() == 0 && signal;
    board_stop();

    run_state.crop_on = 0;
    run_state.spot_meter_on = 0;
    frame_setup();
    source_is_frame();
    recompute_views();
    reset_crop_window();
    restore_view_windows();

    if (!signal) report_no_video();
    draw_grab_button(false);
    show_mouse();   // hidden for the grab above
    return ControlOutcome::POINTER_BACK;
}
