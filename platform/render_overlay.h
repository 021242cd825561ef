// What every front end shows over and beside the machine's own pictures, so
// that each shows it the same way: the mouse pointer over a graphics
// picture, the board's monitor with its caption, the keys of what is on
// view (for a window's or a terminal's title) with short notes such as where
// a save went, and a test of whether a picture has changed since it was
// last drawn.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <string>
#include <vector>

// The mouse driver draws its pointer in text modes only; over a graphics
// picture an arrow stands where the driver has it, while it is shown. Each
// dot of the arrow is `scale` x `scale` dots of `image`.
void draw_pointer_overlay(RgbImage& image, int scale = 1);

// The VISION 16 board's monitor: the video lines of its frame buffer
// (empty without a board) and the lines of its caption.
struct BoardPanel {
    RgbImage picture;
    std::vector<std::string> caption;
};
// The caption: what the board does, the source its monitor shows (with a
// board), and `keys`, the front end's own last line (how to hide the panel
// or get back; left out when empty).
BoardPanel board_panel(const std::string& keys);
// The caption alone (cheap: no frame is copied). Its first line says what
// the board is doing.
std::vector<std::string> board_panel_caption(const std::string& keys);

// Whether `image` differs from what was last drawn (with the same `tag`
// standing for anything drawn around it). True, and remembered as drawn,
// when it does.
struct ShownPicture {
    uint64_t hash = 0;
    bool valid = false;
};
bool picture_changed(ShownPicture& shown, const RgbImage& image, uint64_t tag = 0);
inline void forget_picture(ShownPicture& shown) { shown.valid = false; }

// What is on view, for the keys a title names.
enum class ScreenState { text, picture, grab };
ScreenState screen_state();
// "PAVO - ..." naming the keys of what is on view, or the latest note while
// it is fresh (NOTE_MS after it was given).
std::string screen_title();
constexpr uint64_t NOTE_MS = 4000;
// A short note for the person (a save, a screenshot, no sound): the titles
// show it for NOTE_MS.
void screen_note(const std::string& text);
// The program has written the converted picture under the DOS name `name`:
// the note says the host file it went to.
void screen_note_saved(const char* name);
