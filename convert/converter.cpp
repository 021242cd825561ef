#include "convert/converter.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/palette_optimise.h"
#include "convert/row_routines.h"
#include "convert/source_pixels.h"
#include "convert/view_math.h"
#include "convert/views.h"
#include "core/mouse_calls.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "core/services.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/dac_file.h"
#include "platform/machine.h"
#include "platform/winlib.h"

#include <algorithm>
#include <array>
#include <type_traits>

int16_t draw_row;

namespace {

// Rows dropped for the frame's aspect: one in six, one in four with PAL video.
int thinning_period()
{
    return run_state.pal_video ? 4 : 6;
}

// Mode walkers: the grid rows of a mode from the bottom of the screen
// upwards, each through the mode's row routine.

bool on_screen(int16_t top)
{
    return draw_row >= top && draw_row <= screen_max_y;
}

// Modes 0 to 3: every second grid row, one in six (four with PAL) dropped
// for the aspect when the frame set-up asks for it.
int16_t walk_every_second_row(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 2 && on_screen(top); gy += 2, ++k) {
        advance_error_rows();
        if (aspect_thinning && k % period == 0) continue;
        const int16_t s = source_y(int16_t(gy));
        if (s + 2 > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
    }
    return 0;
}

// EGA 640 x 350: seven of every eight grid rows, and with the aspect
// thinning one more skipped in six and one in 28.
int16_t walk_seven_of_eight_rows(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    int d = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 1 && on_screen(top); ++gy) {
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s + 1 > draw_window.last_row) return 0;
        if (aspect_thinning) {
            if (d % period == 0) gy += 1;
            if (d % 28 == 0) gy += 1;
        }
        d += 1;
        if (d % 8 == 0) continue;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
        if (draw_row < 0) {
            draw_row = 0;
            return 0;
        }
    }
    return 0;
}

// Moves draw_row up one row; false (the conversion is over) when that would
// leave the screen.
bool next_screen_row()
{
    if (draw_row - 1 < 0) return false;
    draw_row -= 1;
    return true;
}

// How the VGA and Super VGA modes step through the grid rows; one walk
// (walk_vga_rows) takes them all.
struct VgaRowPlan {
    int grid_step;            // grid rows from one step to the next
    int grid_end;             // the walk ends this many grid rows before the frame's last
    int source_margin;        // it ends where source row s + margin passes the drawn window
    bool (*skipped)(int gy);  // a grid row left out
    bool (*twice)(int gy);    // a grid row shown on two screen rows
    bool advance_between;     // the error rows move on between the two
    bool checked_step;        // a row shown once ends the walk at the screen's top
    int (*extra_rows)(int k); // grid rows skipped after step k
};

bool never(int) { return false; }
int none(int) { return 0; }
bool pal_eleventh(int gy) { return run_state.pal_video && gy % 11 == 0; }
bool thinned(int gy) { return aspect_thinning && gy % thinning_period() == 0; }
bool every_fifth_unless_thinned(int gy) { return !aspect_thinning && gy % 5 == 0; }
// Every second grid row, every fourth with the aspect thinning, every sixth with PAL video.
bool every_second_600(int gy) { return gy % (run_state.pal_video ? 6 : (aspect_thinning ? 4 : 2)) == 0; }
// With the aspect thinning two grid rows after every sixth (fourth with PAL) and every 27th step.
int vga_200_thinning(int k)
{
    if (!aspect_thinning) return 0;
    return (k % thinning_period() == 0 ? 2 : 0) + (k % 27 == 0 ? 2 : 0);
}

// VGA 320 x 200 x 256: every second grid row, thinned for the aspect.
constexpr VgaRowPlan VGA_200_PLAN = {2, 2, 1, never, never, false, false, vga_200_thinning};
// VGA 640 x 480 x 16: every grid row, every fifth shown twice unless the
// aspect thinning is on; with PAL video every 11th grid row is skipped.
constexpr VgaRowPlan VGA_480_PLAN = {1, 0, 0, pal_eleventh, every_fifth_unless_thinned, true, true, none};
// Super VGA 640 x 400: every grid row, one in six (four with PAL) skipped
// with the aspect thinning.
constexpr VgaRowPlan SVGA_400_PLAN = {1, 1, 0, thinned, never, false, false, none};
// Super VGA 640 x 480: as VGA 640 x 480, up to the frame's last row but one.
constexpr VgaRowPlan SVGA_480_PLAN = {1, 1, 0, pal_eleventh, every_fifth_unless_thinned, false, true, none};
// Super VGA 800 x 600: every grid row, every second (fourth with the aspect
// thinning, sixth with PAL video) shown twice.
constexpr VgaRowPlan SVGA_600_PLAN = {1, 1, 0, never, every_second_600, false, false, none};

int16_t walk_vga_rows(const VgaRowPlan& plan, RowRoutine row_routine, int16_t column_step, int16_t top)
{
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - plan.grid_end && on_screen(top);
         gy += plan.grid_step, ++k) {
        if (plan.skipped(gy)) continue;
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s + plan.source_margin > draw_window.last_row) return 0;
        int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (plan.twice(gy)) {
            if (!next_screen_row()) return 0;
            if (plan.advance_between) advance_error_rows();
            r = row_routine(s, column_step, draw_row);
            if (r != 0) return r;
            if (!next_screen_row()) return 0;
        } else if (plan.checked_step) {
            if (!next_screen_row()) return 0;
        } else {
            draw_row -= 1;
        }
        gy += plan.extra_rows(k);
    }
    return 0;
}

template <const VgaRowPlan& plan>
int16_t walk_by_plan(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    return walk_vga_rows(plan, row_routine, column_step, top);
}

// Hercules 720 x 348: two screen rows per cell row, every second grid row,
// some steps dropped so that 200 steps make 174 cell rows.
int16_t walk_hercules_cell_rows(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    draw_row -= 1;   // a cell row fills this screen row and the one below
    // The text-screen clear of the palette build reached the Hercules page.
    mem_fill(HERCULES_SEGMENT, 0, 0, HERCULES_PAGE_BYTES);
    int a = 7, b = 7;
    if (aspect_thinning) {
        a = 4;
        b = 14;
    } else if (run_state.pal_video) {
        a = 4;
        b = 6;
    }
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 2 && on_screen(top); gy += 2) {
        advance_error_rows();
        const bool dropped = k != 14 && k != 70 && k != 175 && (k % a == 0 || k % b == 0);
        k += 1;
        if (dropped) continue;
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (draw_row < 2) return 0;
        draw_row -= 2;
    }
    return 0;
}

// The fixed palettes of the VGA modes by color_option; search_colours says
// how many entries the colour search then works against.
void fixed_vga_palette(PaletteKind kind)
{
    const ColorOption option = settings.color_option;
    if (kind == PaletteKind::VGA_256) {
        if (option == ColorOption::GRAYS_64) {
            set_grey_ramp(64);
        } else if (option == ColorOption::GRAYS_16) {
            // The search may answer with any of the 256 entries, all of them
            // greys of the ramp: every register must show its grey.
            set_grey_ramp(16);
            load_dac(256);
        } else if (option == ColorOption::LOAD_DAC)
            load_dac_file();
        else
            set_default_palette();
        build_colour_lists(256);
        search_colours = 256;
    } else if (kind == PaletteKind::VGA_16) {
        if (option == ColorOption::GRAYS_64 || option == ColorOption::GRAYS_16) {
            set_grey_ramp(16);
            build_colour_lists(16);
        } else {
            if (option == ColorOption::LOAD_DAC)
                load_dac_file();
            else
                set_default_palette();
            build_colour_lists(256);
        }
        search_colours = 16;
    } else {
        if (option == ColorOption::GRAYS_64) {
            set_grey_ramp(64);
            build_colour_lists(64);
            search_colours = 64;
        } else if (option == ColorOption::GRAYS_16) {
            set_grey_ramp(16);
            build_colour_lists(16);
            search_colours = 16;
        } else {
            if (option == ColorOption::LOAD_DAC)
                load_dac_file();
            else
                set_default_palette();
            build_colour_lists(256);
            search_colours = 256;
        }
    }
}

// -1 when the optimisation's histogram was aborted.
int16_t vga_palette(PaletteKind kind)
{
    if (settings.optimize_palette) {
        const int16_t colours = kind == PaletteKind::VGA_16 ? 16 : 256;
        search_colours = colours;
        if (optimise_vga_palette(colours) == -1) return -1;
    } else {
        fixed_vga_palette(kind);
    }
    // In the 16-colour mode a pixel value reaches the DAC through the
    // attribute palette, which the mode set leaves in the EGA order: pixel k
    // must select DAC register k for the colours just chosen to show.
    if (kind == PaletteKind::VGA_16) set_all_palette_registers(identity_palette.data());
    return 0;
}

// The palette of the mode's kind; -1 when its histogram was aborted.
int16_t mode_palette(PaletteKind kind)
{
    switch (kind) {
    case PaletteKind::EGA_STANDARD:
        settings.optimize_palette = 0;   // these modes show the default EGA palette
        return build_ega_palette();
    case PaletteKind::EGA_OPTIMISABLE:
        if (line_art()) settings.optimize_palette = 0;
        return build_ega_palette();
    case PaletteKind::VGA_256:
    case PaletteKind::VGA_16:
    case PaletteKind::SUPER_VGA_256:
        return vga_palette(kind);
    }
    return 0;
}

using ModeWalker = int16_t (*)(RowRoutine row_routine, int16_t column_step, int16_t top);

// By ModeWalk, the column of the display-mode table.
constexpr ModeWalker MODE_WALKERS[] = {
    nullptr,
    walk_every_second_row,
    walk_seven_of_eight_rows,
    walk_by_plan<VGA_200_PLAN>,
    walk_by_plan<VGA_480_PLAN>,
    walk_by_plan<SVGA_400_PLAN>,
    walk_by_plan<SVGA_480_PLAN>,
    walk_by_plan<SVGA_600_PLAN>,
    walk_hercules_cell_rows,
};
static_assert(std::size(MODE_WALKERS) == size_t(ModeWalk::HERCULES_CELL_ROWS) + 1);

// Enters the mode, builds its palette, walks its grid rows from the bottom
// of the screen upwards.
int16_t convert_mode(const DisplayModeRow& m)
{
    if (m.walk == ModeWalk::NONE) {
        set_display_mode();   // reports the mode it cannot enter
        return 0;
    }
    // The palette of some modes is built before the mode is entered; nothing of it shows yet.
    if (m.palette_first && mode_palette(m.palette) == -1) return -1;
    set_display_mode();
    draw_row = screen_max_y;
    if (!m.palette_first && mode_palette(m.palette) == -1) return -1;
    reset_error_rows();
    return MODE_WALKERS[size_t(m.walk)](row_routine(m.rows), m.column_step, m.top_row);
}

// The zoom rectangle (frame units) mapped into the source.
void map_zoom_into_source()
{
    draw_scale = view_scale;
    const int16_t ox = source_window.first_column;
    const int16_t oy = source_window.first_row;
    draw_window.last_column = std::min<int16_t>(int16_t(ox + scaled_by_draw_scale(zoom_rect.last_column)), source_window.last_column);
    draw_window.last_row = std::min<int16_t>(int16_t(oy + scaled_by_draw_scale(zoom_rect.last_row)), source_window.last_row);
    draw_window.first_column = int16_t(ox + scaled_by_draw_scale(zoom_rect.first_column));
    draw_window.first_row = int16_t(oy + scaled_by_draw_scale(zoom_rect.first_row));
}

void choose_draw_scale()
{
    const ViewRect& f = frame_extent;
    if (f.last_column == 0 || f.last_row == 0) return;
    if (settings.zoom_mode == 1) {
        draw_scale = view_scale;
        return;
    }
    // ZOOM stretches the drawn part until its longer side fills the frame grid.
    const double by_rows = double(draw_window.last_row - draw_window.first_row) / f.last_row;
    const double by_columns = double(draw_window.last_column - draw_window.first_column) / f.last_column;
    draw_scale = std::max(by_rows, by_columns);
}

}  // namespace

static void reset_drawing_position()
{
    draw_row = 0;
}
PAVO_STATE_RESET(reset_drawing_position);

int16_t convert_picture()
{
    win_key_flush();
    draw_window = source_window;
    sample_window = draw_window;
    map_zoom_into_source();
    choose_draw_scale();
    sample_window.first_column = truncate_coordinate(meter_rect.first_column * view_scale);
    sample_window.first_row = truncate_coordinate(meter_rect.first_row * view_scale);
    sample_window.last_column = truncate_coordinate(meter_rect.last_column * view_scale);
    sample_window.last_row = truncate_coordinate(meter_rect.last_row * view_scale);
    if (settings.zoom_mode == 2) draw_scale /= postage_stamp_scale;

    set_pcx_display_type();
    prepare_palette_map();
    clear_colour_cache();

    const int16_t result = convert_mode(current_mode());
    if (settings.color_option == ColorOption::SAVE_DAC && offers_option(settings.display_mode, ColorOption::SAVE_DAC))
        save_dac_file();

    restore_palette_map();
    win_key_flush();
    reset_mouse();   // the driver adopts the new screen mode; the pointer stays hidden
    return result;
}
