#include "board/card_check.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "platform/dos.h"

#include <cctype>
#include <charconv>
#include <cstring>

ViewRect frame_extent;
int16_t frame_lines;
int16_t aspect_thinning;
double postage_stamp_scale;
char board_name[BOARD_NAME_SIZE];
char board_extension[BOARD_EXTENSION_SIZE];

// The VISION 16 frame has 486 lines of video.
constexpr int16_t VISION16_FRAME_LINES = 486;
// A PAL frame is taken as 513 rows.
constexpr int16_t PAL_LAST_ROW = 512;

// Before the first frame set-up the fields hold what it would give for the
// VISION 16 without TSTAMP.
void reset_frame_settings()
{
    frame_extent = ViewRect{0, 0, 511, 485};
    frame_lines = VISION16_FRAME_LINES;
    aspect_thinning = TRUE_FLAG;
    postage_stamp_scale = 0.2;
    std::strcpy(board_name, "VISION 16");
    std::strcpy(board_extension, ".PIX");
}

static const bool frame_settings_initialised = (reset_frame_settings(), true);
PAVO_STATE_RESET(reset_frame_settings);

// The text as a decimal floating-point number, as far as it is one (leading
// blanks and a sign allowed); 0 when it does not begin with a number.
static double decimal_value(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    if (*text == '+' || *text == '-') return 0.0;
    double value = 0.0;
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    if (error != std::errc{} || end == text) return 0.0;
    return negative ? -value : value;
}

void frame_setup()
{
    board_identify(frame_extent.first_column, frame_extent.first_row, frame_extent.last_column,
                   frame_extent.last_row, board_name, board_extension);
    aspect_thinning = TRUE_FLAG;
    frame_lines = VISION16_FRAME_LINES;
    if (const char* stamp = dos_getenv("TSTAMP")) {
        double scale = decimal_value(stamp);
        if (scale > 0.0 && scale <= 1.0) postage_stamp_scale = scale;
    }
    frame_extent.last_row = int16_t(frame_lines - 1);
}

int16_t card_check()
{
    frame_setup();
    frame_extent.last_row = run_state.pal_video ? PAL_LAST_ROW : int16_t(frame_lines - 1);
    source_window = frame_extent;
    fit_preview();
    recompute_views();
    reset_draw_windows();
    if (!run_state.board_active) return 1;
    return board_probe() == -1 ? -1 : 1;
}
