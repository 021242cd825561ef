/*
 * Changes the conversion settings from the control screen and keeps their buttons in step. The
 * handlers hide the mouse, change a value in settings or run_state, then call a draw function that
 * paints the button from the stored value, so storing must come before drawing. The display mode
 * governs the rest: its table row decides whether palette option, shuffle and chip buttons show
 * text or blanks, so a mode change repaints all of them. Spot meter and crop instead hand over to
 * a rectangle selection on the board and switch themselves off again when it comes back empty.
 */
#include "screen/options.h"

#include "convert/views.h"
#include "core/settings.h"
#include "display/mode_table.h"
#include "core/services.h"
#include "platform/bios.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/board_rectangles.h"
#include "screen/board_tool_buttons.h"
#include "screen/control_layout.h"
#include "core/mouse_calls.h"

#include <algorithm>

namespace {

constexpr uint8_t MONOCHROME_TEXT_MODE = 7;
constexpr int KEY_LEFT = 0x4B, KEY_RIGHT = 0x4D;
constexpr char MARKER = char(25);   // a down arrow over the scale
constexpr int16_t BRIGHT_FIRST = 3, BRIGHT_LAST = 23;
constexpr const char* BLANK_OPTION_LINE = "           ";    // 11
constexpr const char* BLANK_CHIP_LINE = "            ";     // 12
constexpr unsigned OPTION_REFUSED_TICKS = 10;   // the palette option button red

bool offers_options() { return current_mode().options != OPTIONS_NONE; }

// Tests against the stored display mode, so a new mode must be in settings before this is asked.
bool option_allowed(int16_t option) { return offers_option(settings.display_mode, ColorOption(option)); }

bool super_vga_mode() { return current_mode().entry == ModeEntry::SUPER_VGA; }

// A chip that has no such mode, or a Hercules mode without the monochrome adapter.
bool mode_refused(int16_t mode)
{
    const DisplayModeRow& row = mode_row(DisplayMode(mode));
    const int chip = chip_index(settings.expanded_vga);
    // A negative index means no particular chip to check, and the table of missing modes is then
    // not consulted.
    if (chip >= 0 && row.chip_lacks[size_t(chip)]) return true;
    return row.needs_mono_adapter && bios_get_video_mode() != MONOCHROME_TEXT_MODE;
}

void print_at(const CellRect& place, const char* text, uint8_t fg, uint8_t bg)
{
    win_print(place.row0, place.column0, text, fg, bg);
}

// Clamping keeps the marker inside the scale. The adjustment runs in steps of two around column
// 13: column 3 gives -20, 13 gives 0 and 23 gives 20.
void set_bright_column(int16_t column)
{
    column = std::clamp(column, BRIGHT_FIRST, BRIGHT_LAST);
    set_bright_adjustment(int16_t(2 * column - 26));
}

// Left and Right move the marker until Ins is pressed; other keys only cause a redraw. The column
// is read back from settings on each round, so a step past either end is dropped and does not pile
// up.
void brightness_by_keys()
{
    int16_t column = settings.bright_column;
    for (;;) {
        set_bright_column(column);
        column = settings.bright_column;
        draw_brightness();
        int key = win_key_read();
        if (key == SCAN_INS) break;
        if (key == KEY_LEFT) --column;
        else if (key == KEY_RIGHT) ++column;
    }
}

void brightness_by_mouse()
{
    Regs mouse = mouse_function(3);
    int16_t previous_x = int16_t(mouse.cx);
    // Bit 0 is the left button, so the drag lasts as long as it is held. If it is already up at
    // the first poll, the brightness stays as it was.
    while (mouse.bx & 1) {
        int16_t x = int16_t(mouse.cx);
        // Each whole cell of motion moves the marker one column; C division truncates toward zero.
        set_bright_column(int16_t(settings.bright_column + (x - previous_x) / CELL_PIXELS));
        previous_x = x;
        draw_brightness();
        // One poll a tick paces the redraws; the driver must be asked again here, since the loop
        // condition looks at this copy of the registers.
        win_wait_ticks(1);
        mouse = mouse_function(3);
    }
}

}  // namespace

// The scale's text over the marker's old place (three light grey cells
// after it close the scale's box), then the marker.
void draw_brightness()
{
    const CellRect& scale = control_layout.brightness;
    print_at(scale, BRIGHTNESS_SCALE, BLACK, LIGHTGREY);
    // The count makes the blanks end exactly on column1: they start one cell after the marker's
    // last possible place.
    win_repeat(scale.row0, scale.column0 + BRIGHT_LAST + 1, ' ', scale.column1 - scale.column0 - BRIGHT_LAST, BLACK,
               LIGHTGREY);
    win_repeat(scale.row0, scale.column0 + settings.bright_column, MARKER, 1, WHITE, BLACK);
}

// The answer can depend on the palette option as well as on the mode, so a change of either has to
// redraw the button.
bool shuffle_offered()
{
    switch (current_mode().shuffle) {
    case Shuffle::ALWAYS: return true;
    case Shuffle::UNLESS_OPTIMISED: return settings.color_option != ColorOption::OPTIMIZE;
    default: return false;
    }
}

void draw_shuffle_button()
{
    const CellRect& button = control_layout.shuffle;
    if (shuffle_offered()) {
        win_print(button.row0, button.column0, "  SHUFFLE  ", BLACK, LIGHTGREY);
        win_print(button.row1, button.column0, "EGA PALETTE", BLACK, LIGHTGREY);
    } else {
        win_print(button.row0, button.column0, "           ", WHITE, BLUE);
        win_print(button.row1, button.column0, "           ", WHITE, BLUE);
    }
}

void draw_mode_button(int16_t mode)
{
    const bool selected = mode == int16_t(settings.display_mode);
    print_at(control_layout.mode_buttons[size_t(mode)], mode_row(DisplayMode(mode)).label, selected ? BLACK : WHITE,
             selected ? LIGHTGREY : BLACK);
}

void draw_mode_buttons()
{
    // Mode numbers index both the button rectangles and the mode table, so the two must keep the
    // same order.
    for (int16_t mode = 0; mode < int16_t(DISPLAY_MODES); ++mode) draw_mode_button(mode);
}

void draw_mode_select()
{
    draw_mode_buttons();
    draw_shuffle_button();
    draw_color_option();
    draw_expanded_vga();
}

void refuse_missing_color_option()
{
    // A mode without options leaves the stored option alone, so it is still there when a mode that
    // has it is chosen later.
    if (!offers_options() || option_allowed(int16_t(settings.color_option))) return;
    // The option the user had is not one of this mode's: say so on the
    // button, then move on to the next one the mode has.
    const CellRect& option = control_layout.palette_option;
    beep();
    win_print(option.row0, option.column0, BLANK_OPTION_LINE, WHITE, RED);
    win_print(option.row1, option.column0, BLANK_OPTION_LINE, WHITE, RED);
    win_wait_ticks(OPTION_REFUSED_TICKS);
    // This also repaints the button, which takes the red away.
    next_color_option();
}

void select_mode(int16_t mode)
{
    hide_mouse();
    if (mode_refused(mode)) {
        beep();
        // A refused choice falls back to the mode in use. If the refused mode is itself the one in
        // use, there is nothing to fall back to, and EGA_640X350 is taken.
        mode = mode == int16_t(settings.display_mode) ? int16_t(DisplayMode::EGA_640X350) : int16_t(settings.display_mode);
    }
    settings.display_mode = DisplayMode(mode);
    // The new mode shows on its button before its palette options are looked at.
    draw_mode_buttons();
    refuse_missing_color_option();
    draw_mode_select();
}

void draw_expanded_vga()
{
    const CellRect& chip = control_layout.expanded_vga;
    if (super_vga_mode()) {
        win_print(chip.row0, chip.column0, "Expanded VGA", BLACK, LIGHTGREY);
        win_print(chip.row1, chip.column0, EXPANDED_VGA_LABELS[int(settings.expanded_vga)], BLACK, LIGHTGREY);
    } else {
        win_print(chip.row0, chip.column0, BLANK_CHIP_LINE, WHITE, BLUE);
        win_print(chip.row1, chip.column0, BLANK_CHIP_LINE, WHITE, BLUE);
    }
}

void next_expanded_vga()
{
    hide_mouse();
    if (!super_vga_mode()) return;
    int16_t chip = int16_t((int16_t(settings.expanded_vga) + 1) % CHIPS);
    // Skip the chip that has no such mode.
    if (current_mode().chip_lacks[size_t(chip)]) chip = int16_t((chip + 1) % CHIPS);
    settings.expanded_vga = Chip(chip);
    draw_expanded_vga();
}

void draw_pattern() { print_at(control_layout.pattern, PATTERN_LABELS[settings.pattern], BLACK, LIGHTGREY); }

void toggle_pattern()
{
    hide_mouse();
    settings.pattern = settings.pattern == PATTERN_LINE_ART ? PATTERN_DITHERED : PATTERN_LINE_ART;
    draw_pattern();
}

void draw_zoom_mode() { print_at(control_layout.zoom, ZOOM_LABELS[settings.zoom_mode], BLACK, LIGHTGREY); }

void next_zoom_mode()
{
    hide_mouse();
    settings.zoom_mode = int16_t((settings.zoom_mode + 1) % ZOOM_MODES);
    draw_zoom_mode();
}

void draw_diffusion()
{
    print_at(control_layout.diffusion, DIFFUSION_LABELS[settings.diffusion_adjustment], BLACK, LIGHTGREY);
}

void next_diffusion()
{
    hide_mouse();
    settings.diffusion_adjustment = int16_t((settings.diffusion_adjustment + 1) % DIFFUSION_STEPS);
    draw_diffusion();
}

void draw_color_option()
{
    const CellRect& option = control_layout.palette_option;
    if (!offers_options()) {
        win_print(option.row0, option.column0, BLANK_OPTION_LINE, WHITE, BLUE);
        win_print(option.row1, option.column0, BLANK_OPTION_LINE, WHITE, BLUE);
        return;
    }
    win_print(option.row0, option.column0, COLOR_OPTION_LINE1[int(settings.color_option)], BLACK, LIGHTGREY);
    win_print(option.row1, option.column0, COLOR_OPTION_LINE2[int(settings.color_option)], BLACK, LIGHTGREY);
}

void next_color_option()
{
    hide_mouse();
    if (offers_options()) {
        int16_t option = int16_t(settings.color_option);
        // Steps at least once and wraps, so a mode with a single option comes back to the same
        // one. The loop ends only because a mode that offers options allows at least one of them.
        do option = int16_t((option + 1) % COLOR_OPTIONS);
        while (!option_allowed(option));
        set_color_option(ColorOption(option));
    }
    draw_color_option();
    draw_shuffle_button();
}

void adjust_brightness(int16_t, int16_t from_keyboard)
{
    hide_mouse();
    // Keys typed ahead would otherwise move the marker, or an early Ins would end the adjustment
    // at once.
    win_key_flush();
    if (from_keyboard) brightness_by_keys();
    else brightness_by_mouse();
    if (run_state.mouse_present)
        set_mouse_position(int16_t((control_layout.brightness.column0 + settings.bright_column + 1) * CELL_PIXELS),
                           pointer_y(control_layout.brightness));
    win_key_flush();
}

void toggle_spot_meter()
{
    hide_mouse();
    // The old outline is taken off while the flag still tells that the tool was on; after the
    // toggle that is no longer known.
    if (run_state.spot_meter_on) erase_outline(spot_outline);
    run_state.spot_meter_on = run_state.spot_meter_on ? 0 : TRUE_FLAG;
    draw_spot_meter();
    if (!run_state.spot_meter_on) {
        meter_follows_zoom();
        sample_follows_draw();
        return;
    }
    select_spot_rectangle();
    // A rectangle whose first and last column or row coincide has no area to meter. The tool is
    // switched off again and the meter goes back to the whole view rectangle.
    if (meter_rect.first_column == meter_rect.last_column || meter_rect.first_row == meter_rect.last_row) {
        beep();
        erase_outline(spot_outline);
        meter_rect = view_rect;
        run_state.spot_meter_on = 0;
        draw_spot_meter();
    }
    if (run_state.mouse_present)
        set_mouse_position(pointer_x(control_layout.spot_meter), pointer_y(control_layout.spot_meter));
}

void toggle_crop()
{
    hide_mouse();
    if (run_state.crop_on) erase_outline(crop_outline);
    run_state.crop_on = run_state.crop_on ? 0 : TRUE_FLAG;
    draw_crop();
    if (!run_state.crop_on) {
        reset_crop_window();
        // While the spot meter is on, the view windows are left alone, here and in the other
        // branches, so that a crop change does not disturb the metered rectangle.
        if (!run_state.spot_meter_on) restore_view_windows();
        return;
    }
    select_crop_rectangle();
    if (!run_state.spot_meter_on) restore_view_windows();
    // As with the spot meter, a selection without width or height is undone: outline off, crop
    // window reset, and only then the view windows restored, in the same order as when the user
    // switches crop off.
    if (zoom_rect.first_column == zoom_rect.last_column || zoom_rect.first_row == zoom_rect.last_row) {
        beep();
        erase_outline(crop_outline);
        reset_crop_window();
        if (!run_state.spot_meter_on) restore_view_windows();
        run_state.crop_on = 0;
        draw_crop();
    }
    if (run_state.mouse_present)
        set_mouse_position(pointer_x(control_layout.crop), pointer_y(control_layout.crop));
}
