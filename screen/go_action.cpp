#include "screen/go_action.h"

#include "convert/converter.h"
#include "core/settings.h"
#include "core/services.h"
#include "display/mode_table.h"
#include "display/palette.h"
#include "output/output_file.h"
#include "platform/bios.h"
#include "platform/render_overlay.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/control_layout.h"
#include "screen/key_pointer.h"
#include "core/mouse_calls.h"
#include "screen/output_name.h"
#include "screen/picture_list.h"

#include <string>

namespace {

constexpr uint8_t CHARACTER_ESC = 0x1B;

// The function keys that turn the colours of a VGA picture while it is
// shown: steps of hue, saturation and value for adjust_palette (99 goes to
// the limit), or invert and undo.
enum class PaletteKey { step, invert, restore };
struct PaletteKeyRow {
    uint8_t scan;
    PaletteKey kind;
    int hue, saturation, value;
};
constexpr PaletteKeyRow PALETTE_KEYS[] = {
    {0x3B, PaletteKey::step, -1, 0, 0},     // F1
    {0x3C, PaletteKey::step, 1, 0, 0},      // F2
    {0x3D, PaletteKey::step, 0, -1, 0},     // F3
    {0x3E, PaletteKey::step, 0, 1, 0},      // F4
    {0x3F, PaletteKey::step, 0, 0, -1},     // F5
    {0x40, PaletteKey::step, 0, 0, 1},      // F6
    {0x41, PaletteKey::invert, 0, 0, 0},    // F7
    {0x44, PaletteKey::restore, 0, 0, 0},   // F10
    {0x68, PaletteKey::step, -24, 0, 0},    // Alt-F1
    {0x69, PaletteKey::step, 24, 0, 0},     // Alt-F2
    {0x6A, PaletteKey::step, 0, -99, 0},    // Alt-F3
    {0x6B, PaletteKey::step, 0, 99, 0},     // Alt-F4
    {0x6C, PaletteKey::step, 0, 0, -99},    // Alt-F5
    {0x6D, PaletteKey::step, 0, 0, 99},     // Alt-F6
};

void palette_key(uint8_t scan)
{
    for (const PaletteKeyRow& k : PALETTE_KEYS) {
        if (k.scan != scan) continue;
        switch (k.kind) {
        case PaletteKey::step: adjust_palette(k.hue, k.saturation, k.value); break;
        case PaletteKey::invert: toggle_invert(); break;
        case PaletteKey::restore: restore_palette(); break;
        }
    }
}

// The modes whose colours come from the DAC: 256 of them, or 16 through the
// identity attribute palette.
bool adjustable_mode()
{
    const PaletteKind kind = current_mode().palette;
    return kind == PaletteKind::VGA_256 || kind == PaletteKind::VGA_16 || kind == PaletteKind::SUPER_VGA_256;
}

// The finished picture stays until a mouse press, Ins, Esc, A or S; in the
// VGA modes the function keys turn its colours meanwhile. True when the
// wait ended with S.
bool view_until_decided()
{
    const bool adjustable = adjustable_mode();
    if (adjustable) backup_palette();
    for (;;) {
        if (mouse_press_count(0) > 0) return false;
        uint16_t key;
        if (!bios_key_peek(key)) continue;
        win_key_flush();
        const uint8_t character = uint8_t(key & 0xFF), scan = uint8_t(key >> 8);
        if (scan == SCAN_INS || character == CHARACTER_ESC || character == 'A' || character == 'a') return false;
        if (character == 'S' || character == 's') return true;
        if (character == 0 && adjustable) palette_key(scan);
    }
}

// Writes the converted picture under the output name (its own extension in
// lower case) and says on the window's or the terminal's title where it went.
void save_picture(const ConversionResult& conversion)
{
    char file[PATHLENGTH];
    name_to_save_under(file, sizeof file);
    const OutputSaved saved = write_output_file(conversion, file);
    // A PIK keeps only the base name, and so does the output name then.
    if (saved.name.kept != file) set_output_name(saved.name.kept.c_str());
    if (saved.status == 0) screen_note_saved(saved.name.file.c_str());
}

}  // namespace

ControlOutcome go_action()
{
    hide_mouse();
    mouse_press_count(0);

    if ((!run_state.board_active && picture_list.dir_selected < 0) || !run_state.output_name_valid) {
        warn_output_name("               No Output Name!               ", WHITE, RED);
        return ControlOutcome::STAY;
    }

    // The outlines are inverted pixels of the board's frame, which the
    // conversion reads: they come off while it draws.
    const bool spot_taken_off = run_state.spot_meter_on && spot_outline.marker != OUTLINE_NOT_DRAWN;
    const bool crop_taken_off = run_state.crop_on && crop_outline.marker != OUTLINE_NOT_DRAWN;
    if (run_state.spot_meter_on) erase_outline(spot_outline);
    if (run_state.crop_on) erase_outline(crop_outline);

    win_key_flush();
    const ConversionResult result = convert_picture(conversion_job());

    bool save = result.end == ConversionEnd::SAVE_NOW;
    if (result.end == ConversionEnd::DONE) {
        beep();   // the picture is complete
        save = view_until_decided();
    }
    // Under the output name; the PIK writers leave only its base name in the
    // buffer, as they save in the current directory.
    if (save) save_picture(result);

    // Back on the frame, from the rectangles erase_outline keeps; only what
    // was there, so that no outline appears that was never drawn.
    if (crop_taken_off) draw_outline(crop_outline, crop_outline.x1, crop_outline.y1, crop_outline.x2, crop_outline.y2);
    if (spot_taken_off) draw_outline(spot_outline, spot_outline.x1, spot_outline.y1, spot_outline.x2, spot_outline.y2);

    win_key_flush();
    return ControlOutcome::PANEL_AGAIN;
}
