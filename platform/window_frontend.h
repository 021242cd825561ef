// The SDL window front end (PAVO_DISPLAY=window): the PC's monitor, the
// board's monitor beside it (F12 shows or hides it), the keyboard and mouse,
// the speaker as a square wave, F11 for a screenshot, and closing the window
// as the program's own EXIT. Below: the parts of it that need no window.
#pragma once

#include "platform/render.h"
#include "platform/vision16.h"

#include <cstdint>
#include <string>

struct PanelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// How a monitor picture of `width` x `height` fills a 4:3 monitor panel of
// `panel_w` x `panel_h`: each pixel becomes `repeat_x` x `repeat_y` whole
// pixels (a texture of width * repeat_x by height * repeat_y), which is then
// stretched smoothly onto `picture`. Across, the factor is whole and the
// stretch is none; down, the picture takes the height that gives the 4:3
// shape, and where that is a whole multiple of the rows (640 x 480, 800 x 600)
// there is no stretch either. A picture wider than the panel is shrunk to it.
struct MonitorFit {
    PanelRect picture;
    int repeat_x = 1, repeat_y = 1;
};
MonitorFit fit_to_monitor(int width, int height, int panel_w, int panel_h);

// The window: the PC's monitor panel (4:3, `pc_height` rows) on the left;
// with the board's monitor shown, its 512 x 486 frame pixel for pixel to the
// right at the top, and a caption below it.
constexpr int BOARD_PANEL_W = VISION16_COLUMNS, BOARD_PANEL_H = VISION16_VIDEO_LINES;
struct WindowLayout {
    int width = 0, height = 0;
    PanelRect pc, board, caption;
};
WindowLayout window_layout(int pc_height, bool board_shown);
// The tallest PC panel (960, 720 or 480 rows) whose window fits `usable_w` x `usable_h`.
int choose_pc_height(int usable_w, int usable_h, bool board_shown);

// The speaker: a square wave of `hertz` (0: silence), `samples` long.
struct SquareWave {
    unsigned hertz = 0;
    uint64_t samples_left = 0;
    double phase = 0;          // 0..1 within the period; the first half is high
};
constexpr int AUDIO_RATE = 44100;
constexpr int16_t AUDIO_AMPLITUDE = 6000;
// Fills `out` with `count` samples and moves the wave on; silence after it ends.
void square_wave_fill(SquareWave& wave, int16_t* out, int count);
// The samples a tone of `ticks` BIOS ticks lasts.
uint64_t tone_samples(unsigned ticks);

// What the window shows now (the cursor in its lit phase), as the F11 key
// and the script's "window" dump save it. False with `error` set when
// there is no window.
bool window_screenshot(RgbImage& image, std::string& error);
