// The SDL window front end (PAVO_DISPLAY=window): the PC's monitor, the
// board's monitor beside it (F12 shows or hides it), the keyboard and mouse,
// the speaker as a square wave, F11 for a screenshot, Alt-Enter for the
// whole screen, and closing the window as the program's own EXIT (held back
// once while a converted picture is on view). The window can be given any
// size; its panels follow. Below: the parts of it that need no window.
#pragma once

#include "platform/render.h"
#include "platform/vision16.h"

#include <cstdint>
#include <string>
#include <vector>

struct PanelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Every monitor of the PC is a 4:3 screen: a picture of any resolution (320
// x 200, 640 x 350, 720 x 400 text, 800 x 600) fills the largest 4:3
// rectangle of the panel, centred, black around it.
struct MonitorFit {
    PanelRect picture;
};
MonitorFit fit_to_monitor(int width, int height, int panel_w, int panel_h);

// Sharp scaling of a picture onto `width` x `height` pixels: each pixel of
// the result takes the source pixels it covers, by the share of it each
// covers. Enlarged, a source pixel becomes a block of its own colour with at
// most one blended pixel at each edge, so the pixels stay crisp at 1.5
// times as at 2; at a whole factor there is no blending at all.
RgbImage sharp_scale(const RgbImage& image, int width, int height);
// One axis of it: result pixel i is source pixel `first` mixed with `first +
// 1` by `next` / 256.
struct SharpTap {
    int first = 0;
    int next = 0;
};
std::vector<SharpTap> sharp_taps(int source, int result);

// The window: the PC's monitor panel (4:3) on the left; with the board's
// monitor shown, its 512 x 486 frame pixel for pixel to the right at the
// top (smaller only in a window too narrow for it), and a caption below it.
constexpr int BOARD_PANEL_W = VISION16_COLUMNS, BOARD_PANEL_H = VISION16_VIDEO_LINES;
struct WindowLayout {
    int width = 0, height = 0;
    PanelRect pc, board, caption;
};
// The panels in a window of `width` x `height` (as the person sized it, or
// the whole screen): the PC's monitor takes what the board's leaves, the
// largest 4:3 rectangle there, centred.
WindowLayout layout_in_window(int width, int height, bool board_shown);
// The window a PC panel of `pc_height` rows opens with.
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
