#include "convert/converter.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/conversion.h"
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

namespace {

// A walk through a mode's grid rows: the job, the mode's row routine, the
// grid columns from one cell to the next, the highest screen row drawn, the
// screen row of the next row to draw, and what the row routines leave.
struct Walk {
    const ConversionJob& job;
    RowRoutine row_routine;
    int16_t column_step;
    int16_t top;
    int16_t row;
    RowContext cells;
    // Draws screen row `row` from source row s: 0 go on, else the abort-or-save poll's answer.
    int16_t draw(int16_t s) { return row_routine(cells, s, column_step, row); }
};

// Rows dropped for the frame's aspect: one in six, one in four with PAL video.
int thinning_period(const Walk& w)
{
    return w.job.pal_video ? 4 : 6;
}

// Mode walkers: the grid rows of a mode from the bottom of the screen
// upwards, each through the mode's row routine.

bool on_screen(const Walk& w)
{
    return w.row >= w.top && w.row <= screen_max_y;
}

// CGA 320 x 200 and 640 x 200, EGA 320 x 200 and 640 x 200: every second
// grid row, one in six (four with PAL) dropped for the aspect when the frame
// set-up asks for it.
int16_t walk_every_second_row(Walk& w)
{
    const int period = thinning_period(w);
    int k = 0;
    for (int gy = w.cells.frame.first_row; gy <= w.cells.frame.last_row - 2 && on_screen(w); gy += 2, ++k) {
        advance_error_rows();
        if (w.job.aspect_thinning && k % period == 0) continue;
        const int16_t s = context_source_y(w.cells, int16_t(gy));
        if (s + 2 > w.cells.window.last_row) return 0;
        const int16_t r = w.draw(s);
        if (r != 0) return r;
        w.row -= 1;
    }
    return 0;
}

// EGA 640 x 350: seven of every eight grid rows, and with the aspect
// thinning one more skipped in six and one in 28.
int16_t walk_seven_of_eight_rows(Walk& w)
{
    const int period = thinning_period(w);
    int d = 0;
    for (int gy = w.cells.frame.first_row; gy <= w.cells.frame.last_row - 1 && on_screen(w); ++gy) {
        advance_error_rows();
        const int16_t s = context_source_y(w.cells, int16_t(gy));
        if (s + 1 > w.cells.window.last_row) return 0;
        if (w.job.aspect_thinning) {
            if (d % period == 0) gy += 1;
            if (d % 28 == 0) gy += 1;
        }
        d += 1;
        if (d % 8 == 0) continue;
        const int16_t r = w.draw(s);
        if (r != 0) return r;
        w.row -= 1;
        if (w.row < 0) {
            w.row = 0;
            return 0;
        }
    }
    return 0;
}

// Moves the walk up one screen row; false (the conversion is over) when
// that would leave the screen.
bool next_screen_row(Walk& w)
{
    if (w.row - 1 < 0) return false;
    w.row -= 1;
    return true;
}

// How the VGA and Super VGA modes step through the grid rows; one walk
// (walk_vga_rows) takes them all.
struct VgaRowPlan {
    int grid_step;            // grid rows from one step to the next
    int grid_end;             // the walk ends this many grid rows before the frame's last
    int source_margin;        // it ends where source row s + margin passes the drawn window
    bool (*skipped)(const Walk& w, int gy);  // a grid row left out
    bool (*twice)(const Walk& w, int gy);    // a grid row shown on two screen rows
    bool advance_between;     // the error rows move on between the two
    bool checked_step;        // a row shown once ends the walk at the screen's top
    int (*extra_rows)(const Walk& w, int k); // grid rows skipped after step k
};

bool never(const Walk&, int) { return false; }
int none(const Walk&, int) { return 0; }
bool pal_eleventh(const Walk& w, int gy) { return w.job.pal_video && gy % 11 == 0; }
bool thinned(const Walk& w, int gy) { return w.job.aspect_thinning && gy % thinning_period(w) == 0; }
bool every_fifth_unless_thinned(const Walk& w, int gy) { return !w.job.aspect_thinning && gy % 5 == 0; }
// Every second grid row, every fourth with the aspect thinning, every sixth with PAL video.
bool every_second_600(const Walk& w, int gy) { return gy % (w.job.pal_video ? 6 : (w.job.aspect_thinning ? 4 : 2)) == 0; }
// With the aspect thinning two grid rows after every sixth (fourth with PAL) and every 27th step.
int vga_200_thinning(const Walk& w, int k)
{
    if (!w.job.aspect_thinning) return 0;
    return (k % thinning_period(w) == 0 ? 2 : 0) + (k % 27 == 0 ? 2 : 0);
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

int16_t walk_vga_rows(const VgaRowPlan& plan, Walk& w)
{
    int k = 0;
    for (int gy = w.cells.frame.first_row; gy <= w.cells.frame.last_row - plan.grid_end && on_screen(w);
         gy += plan.grid_step, ++k) {
        if (plan.skipped(w, gy)) continue;
        advance_error_rows();
        const int16_t s = context_source_y(w.cells, int16_t(gy));
        if (s + plan.source_margin > w.cells.window.last_row) return 0;
        int16_t r = w.draw(s);
        if (r != 0) return r;
        if (plan.twice(w, gy)) {
            if (!next_screen_row(w)) return 0;
            if (plan.advance_between) advance_error_rows();
            r = w.draw(s);
            if (r != 0) return r;
            if (!next_screen_row(w)) return 0;
        } else if (plan.checked_step) {
            if (!next_screen_row(w)) return 0;
        } else {
            w.row -= 1;
        }
        gy += plan.extra_rows(w, k);
    }
    return 0;
}

template <const VgaRowPlan& plan>
int16_t walk_by_plan(Walk& w)
{
    return walk_vga_rows(plan, w);
}

// Hercules 720 x 348: two screen rows per cell row, every second grid row,
// some steps dropped so that 200 steps make 174 cell rows.
int16_t walk_hercules_cell_rows(Walk& w)
{
    w.row -= 1;   // a cell row fills this screen row and the one below
    // The text-screen clear of the palette build reached the Hercules page.
    mem_fill(HERCULES_SEGMENT, 0, 0, HERCULES_PAGE_BYTES);
    int a = 7, b = 7;
    if (w.job.aspect_thinning) {
        a = 4;
        b = 14;
    } else if (w.job.pal_video) {
        a = 4;
        b = 6;
    }
    int k = 0;
    for (int gy = w.cells.frame.first_row; gy <= w.cells.frame.last_row - 2 && on_screen(w); gy += 2) {
        advance_error_rows();
        const bool dropped = k != 14 && k != 70 && k != 175 && (k % a == 0 || k % b == 0);
        k += 1;
        if (dropped) continue;
        const int16_t s = context_source_y(w.cells, int16_t(gy));
        if (s > w.cells.window.last_row) return 0;
        const int16_t r = w.draw(s);
        if (r != 0) return r;
        if (w.row < 2) return 0;
        w.row -= 2;
    }
    return 0;
}

// The DAC file the user loads, or the default palette.
void loaded_or_default_palette(ColorOption option)
{
    if (option == ColorOption::LOAD_DAC) load_dac_file();
    else set_default_palette();
}

// The fixed palettes of the VGA modes by color_option; the number of
// entries the colour search then works against.
int16_t fixed_vga_palette(PaletteKind kind, ColorOption option)
{
    if (kind == PaletteKind::VGA_256) {
        if (option == ColorOption::GRAYS_64) {
            set_grey_ramp(64);
        } else if (option == ColorOption::GRAYS_16) {
            // The search may answer with any of the 256 entries, all of them
            // greys of the ramp: every register must show its grey.
            set_grey_ramp(16);
            load_dac(256);
        } else {
            loaded_or_default_palette(option);
        }
        build_colour_lists(256);
        return 256;
    }
    if (kind == PaletteKind::VGA_16) {
        if (option == ColorOption::GRAYS_64 || option == ColorOption::GRAYS_16) {
            set_grey_ramp(16);
            build_colour_lists(16);
        } else {
            loaded_or_default_palette(option);
            build_colour_lists(256);
        }
        return 16;
    }
    if (option == ColorOption::GRAYS_64) {
        set_grey_ramp(64);
        build_colour_lists(64);
        return 64;
    }
    if (option == ColorOption::GRAYS_16) {
        set_grey_ramp(16);
        build_colour_lists(16);
        return 16;
    }
    loaded_or_default_palette(option);
    build_colour_lists(256);
    return 256;
}

// The colours the row routines' search works against go into `cells`; -1
// when the optimisation's histogram was aborted.
int16_t vga_palette(PaletteKind kind, const ConversionJob& job, RowContext& cells)
{
    if (option_optimises(job.color_option)) {
        const int16_t colours = kind == PaletteKind::VGA_16 ? 16 : 256;
        cells.search_colours = colours;
        if (optimise_vga_palette(colours) == -1) return -1;
    } else {
        cells.search_colours = fixed_vga_palette(kind, job.color_option);
    }
    // In the 16-colour mode a pixel value reaches the DAC through the
    // attribute palette, which the mode set leaves in the EGA order: pixel k
    // must select DAC register k for the colours just chosen to show.
    if (kind == PaletteKind::VGA_16) set_all_palette_registers(identity_palette.data());
    return 0;
}

// Whether the job's palette is made from the picture: the EGA 640 x 350
// mode makes one for dithered pictures only, the other CGA and EGA modes
// show the default EGA palette.
bool palette_optimised(PaletteKind kind, const ConversionJob& job)
{
    if (kind == PaletteKind::EGA_STANDARD) return false;
    if (kind == PaletteKind::EGA_OPTIMISABLE && job.line_art) return false;
    return option_optimises(job.color_option);
}

// The palette of the mode's kind; -1 when its histogram was aborted.
int16_t mode_palette(PaletteKind kind, const ConversionJob& job, RowContext& cells)
{
    switch (kind) {
    case PaletteKind::EGA_STANDARD:
    case PaletteKind::EGA_OPTIMISABLE:
        return build_ega_palette(palette_optimised(kind, job));
    case PaletteKind::VGA_256:
    case PaletteKind::VGA_16:
    case PaletteKind::SUPER_VGA_256:
        return vga_palette(kind, job, cells);
    }
    return 0;
}

using ModeWalker = int16_t (*)(Walk& w);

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
// of the screen upwards; the walk's row ends as the next row to draw.
int16_t convert_mode(const ConversionJob& job, Walk& w)
{
    const DisplayModeRow& m = *job.mode;
    if (m.walk == ModeWalk::NONE) {
        set_display_mode();   // reports the mode it cannot enter
        return 0;
    }
    // The palette of some modes is built before the mode is entered; nothing of it shows yet.
    if (m.palette_first && mode_palette(m.palette, job, w.cells) == -1) return -1;
    set_display_mode();
    w.row = screen_max_y;
    if (!m.palette_first && mode_palette(m.palette, job, w.cells) == -1) return -1;
    reset_error_rows();
    w.row_routine = row_routine(m.rows);
    w.column_step = m.column_step;
    w.top = m.top_row;
    return MODE_WALKERS[size_t(m.walk)](w);
}

// The zoom rectangle (frame units) mapped into the source.
void map_zoom_into_source(const ConversionJob& job)
{
    draw_scale = job.view_scale;
    const ViewRect& source_window = job.source_window;
    const ViewRect& zoom_rect = job.zoom_rect;
    const int16_t ox = source_window.first_column;
    const int16_t oy = source_window.first_row;
    draw_window.last_column = std::min<int16_t>(int16_t(ox + scaled_by_draw_scale(zoom_rect.last_column)), source_window.last_column);
    draw_window.last_row = std::min<int16_t>(int16_t(oy + scaled_by_draw_scale(zoom_rect.last_row)), source_window.last_row);
    draw_window.first_column = int16_t(ox + scaled_by_draw_scale(zoom_rect.first_column));
    draw_window.first_row = int16_t(oy + scaled_by_draw_scale(zoom_rect.first_row));
}

void choose_draw_scale(const ConversionJob& job)
{
    const ViewRect& f = frame_extent;
    if (f.last_column == 0 || f.last_row == 0) return;
    if (job.zoom_mode == ZOOM_MODE_SCREEN_RES) {
        draw_scale = job.view_scale;
        return;
    }
    // ZOOM stretches the drawn part until its longer side fills the frame grid.
    const double by_rows = double(draw_window.last_row - draw_window.first_row) / f.last_row;
    const double by_columns = double(draw_window.last_column - draw_window.first_column) / f.last_column;
    draw_scale = std::max(by_rows, by_columns);
}

// A context of no conversion: no column drawn, 256 colours to search.
RowContext start_up_row_context()
{
    RowContext ctx{};
    ctx.scale = 1.0;
    ctx.search_colours = 256;
    return ctx;
}

// The walk's row and columns as the last conversion left them. A conversion
// that draws no row (a mode it cannot enter, a histogram stopped) leaves
// them as they were.
int16_t last_walk_row = 0;
RowContext last_row_context = start_up_row_context();

}  // namespace

static void reset_last_walk()
{
    last_walk_row = 0;
    last_row_context = start_up_row_context();
}
PAVO_STATE_RESET(reset_last_walk);

ConversionJob conversion_job()
{
    return ConversionJob{
        &current_mode(),
        settings.color_option,
        line_art(),
        settings.bright_adjustment,
        settings.diffusion_adjustment,
        settings.zoom_mode,
        run_state.pal_video != 0,
        aspect_thinning != 0,
        source_window,
        zoom_rect,
        meter_rect,
        view_scale,
    };
}

SavedRectangle saved_rectangle(int16_t drawn_columns, int16_t next_row)
{
    SavedRectangle r;
    r.width = std::min<int16_t>(std::max<int16_t>(drawn_columns, 0), int16_t(screen_max_x + 1));
    r.top = next_row < 0 ? int16_t(0) : next_row;
    r.height = int16_t(screen_max_y - r.top + 1);
    return r;
}

ConversionResult convert_picture(const ConversionJob& job)
{
    win_key_flush();
    draw_window = job.source_window;
    sample_window = draw_window;
    map_zoom_into_source(job);
    choose_draw_scale(job);
    const ViewRect& meter = job.meter_rect;
    sample_window.first_column = truncate_coordinate(meter.first_column * job.view_scale);
    sample_window.first_row = truncate_coordinate(meter.first_row * job.view_scale);
    sample_window.last_column = truncate_coordinate(meter.last_column * job.view_scale);
    sample_window.last_row = truncate_coordinate(meter.last_row * job.view_scale);
    if (job.zoom_mode == ZOOM_MODE_POSTAGE_STAMP) draw_scale /= postage_stamp_scale;

    set_pcx_display_type();
    prepare_palette_map();
    clear_colour_cache();

    Walk walk{job, nullptr, 0, 0, last_walk_row,
              row_context(job, draw_window, draw_scale, frame_extent, last_row_context)};
    const int16_t end = convert_mode(job, walk);
    last_walk_row = walk.row;
    last_row_context = walk.cells;
    if (job.color_option == ColorOption::SAVE_DAC && offers_option(*job.mode, ColorOption::SAVE_DAC))
        save_dac_file();

    restore_palette_map();
    win_key_flush();
    reset_mouse();   // the driver adopts the new screen mode; the pointer stays hidden

    ConversionResult result;
    result.end = ConversionEnd(end);
    result.next_row = walk.row;
    result.drawn_columns = walk.cells.drawn_columns;
    result.saved = saved_rectangle(result.drawn_columns, result.next_row);
    result.palette_optimised = palette_optimised(job.mode->palette, job);
    return result;
}
