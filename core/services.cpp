#include "core/services.h"

#include "board/board_library.h"
#include "core/exit_status.h"
#include "core/mouse_calls.h"
#include "core/prompt_area.h"
#include "core/settings.h"
#include "display/mode_table.h"
#include "input/picture_reader.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"
#include "platform/winlib.h"

namespace {

// Set once at start-up by the run; not part of the state a reset restores.
ExitSteps run_exit_steps = nullptr;

}  // namespace

void set_exit_steps(ExitSteps steps) { run_exit_steps = steps; }

void beep()
{
    win_tone(400, 2);
    win_tone(600, 4);
}

int16_t poll_abort_or_save()
{
    bool triggered = false;
    if (run_state.mouse_present) {
        triggered = mouse_press_count(0) > 0;   // left button
        win_hide_cursor();
    }
    if (!triggered && win_key_waiting()) {
        int key = win_key_read();
        triggered = key == SCAN_INS || key == 's' || key == 'S';
    }
    if (!triggered) return 0;

    PromptSave saved = save_prompt_area();
    win_key_flush();
    beep();
    if (current_mode().prompt == PromptKeep::HERCULES_PAGE) {
        bios_set_video_mode(2);
        dos_printf("Abort or Save? (A/S)");
    } else {
        gfx_set_text_position(1, 1);
        gfx_out_text("Abort or Save? (A/S)");
    }
    int key = win_key_read();
    restore_prompt_area(saved);
    if (key == 'A' || key == 'a') {
        if (run_state.batch_mode) exit_program();
        win_key_flush();
        return 1;
    }
    if (key == 'S' || key == 's') {
        win_key_flush();
        return 99;
    }
    return 0;
}

void exit_program()
{
    machine_program_ending();
    if (run_exit_steps) run_exit_steps();
    if (run_state.board_active) board_release();
    hide_mouse();
    // The blue screen is for the person at it; the mode set after it clears
    // the display for the shell either way.
    if (display_seen()) win_clear(WHITE, BLUE);
    bios_set_video_mode(2);
    win_key_flush();
    if (!run_state.board_active) picture_close();
    pcx_shutdown();
    dos_exit(exit_status);
}
