// What every front end shows over and beside the machine's own pictures.
#include "platform/render_overlay.h"

#include "platform/dos.h"
#include "platform/mouse.h"
#include "platform/video.h"
#include "platform/vision16.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

namespace {

// A clock that only moves forward, so setting the host's time of day neither cuts a note short nor
// keeps it up longer. Its zero point is arbitrary: only differences between two readings mean
// anything.
uint64_t steady_ms()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Note {
    std::string text;
    uint64_t given_ms = 0;
    bool set = false;
};
// A single slot: a new note replaces the one before it, however fresh that one still is.
Note note;

// What the board is doing, as its panel says it.
std::string board_state()
{
    if (!vision16_present()) return "no board";
    if (vision16_source() == Vision16Source::none) return "no video signal";
    switch (vision16_control0() & 3) {
    case 2: return "live video - Ins or click takes the frame";
    case 3: return "capturing a frame";
    default: return "frame held";
    }
}

}  // namespace

void draw_pointer_overlay(RgbImage& image, int scale)
{
    const MouseState m = mouse_state();
    TextScreenView view;
    // Nothing is drawn unless the driver's counter is exactly 0, nor over a text screen. The size
    // tests also keep the divisions below from dividing by zero.
    if (!m.installed || m.show_counter != 0 || video_text_screen(view) || m.grid_width <= 0 || m.grid_height <= 0 ||
        image.width <= 0 || image.height <= 0)
        return;
    if (scale < 1) scale = 1;
    // An arrow of 12 rows: 'X' white, 'o' its black outline.
    static constexpr const char* ARROW[] = {
        "o",        "oo",       "oXo",      "oXXo",      "oXXXo",     "oXXXXo",
        "oXXXXXo",  "oXXXXXXo", "oXXXXoooo", "oXXoXo",   "oXo oXo",   "oo  oXo",
    };
    // The driver's grid need not match the picture's size, so the position is scaled: x 320 on a
    // grid 640 wide lands on dot 160 of an image 320 wide. Multiplying before dividing keeps the
    // precision.
    const int px = m.x * image.width / m.grid_width, py = m.y * image.height / m.grid_height;
    for (int r = 0; r < int(std::size(ARROW)); ++r)
        for (int c = 0; ARROW[r][c]; ++c) {
            if (ARROW[r][c] == ' ') continue;
            const uint8_t value = ARROW[r][c] == 'X' ? 255 : 0;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const int x = px + c * scale + dx, y = py + r * scale + dy;
                    // The arrow's tip sits on the pointer's position and its body runs right and
                    // down, so near those two edges the dots outside the image are dropped one by
                    // one.
                    if (x >= image.width || y >= image.height) continue;
                    std::memset(&image.rgb[(size_t(y) * image.width + x) * 3], value, 3);
                }
        }
}

std::vector<std::string> board_panel_caption(const std::string& keys)
{
    std::vector<std::string> lines{" VISION 16 monitor: " + board_state()};
    // The source it shows: the test signal, a picture, a video file with its
    // time and length, a camera.
    if (vision16_present()) lines.push_back(std::string(" ").append(vision16_source_caption()));
    if (!keys.empty()) lines.push_back(std::string(" ").append(keys));
    return lines;
}

BoardPanel board_panel(const std::string& keys)
{
    BoardPanel panel;
    panel.caption = board_panel_caption(keys);
    // Without a board the caption still says so, and the picture stays 0 x 0 with no bytes.
    if (!vision16_present()) return panel;
    panel.picture.width = VISION16_COLUMNS;
    panel.picture.height = VISION16_VIDEO_LINES;
    panel.picture.rgb = vision16_frame_rgb(VISION16_VIDEO_FIRST_LINE, VISION16_VIDEO_LINES);
    return panel;
}

bool picture_changed(ShownPicture& shown, const RgbImage& image, uint64_t tag)
{
    const std::string_view bytes(reinterpret_cast<const char*>(image.rgb.data()), image.rgb.size());
    // The size is mixed in because the bytes alone don't carry it: a black 320 x 200 picture and a
    // black 200 x 320 one hold the same 192000 zeros.
    const uint64_t hash = uint64_t(std::hash<std::string_view>{}(bytes)) ^ (uint64_t(image.width) << 40) ^
                          (uint64_t(image.height) << 20) ^ tag;
    if (shown.valid && shown.hash == hash) return false;
    shown.hash = hash;
    shown.valid = true;
    return true;
}

ScreenState screen_state()
{
    // Tested before the PC's own screen: while the board shows live video, Ins takes the frame
    // whatever that screen holds.
    if (vision16_present() && (vision16_control0() & 3) == 2) return ScreenState::grab;
    TextScreenView view;
    return video_text_screen(view) ? ScreenState::text : ScreenState::picture;
}

std::string screen_title()
{
    // A note given at 10000 ms shows up to 13999 ms. The first call after that drops it and goes
    // back to the keys.
    if (note.set && steady_ms() - note.given_ms < NOTE_MS) return "PAVO - " + note.text;
    note.set = false;
    switch (screen_state()) {
    case ScreenState::grab: return "PAVO - GRAB: Ins or click takes the frame";
    case ScreenState::picture: return "PAVO - S save, Esc back, F1..F10 colours";
    case ScreenState::text: break;
    }
    return "PAVO - click a control (or arrows and Ins); HELP lists the keys";
}

void screen_note(const std::string& text)
{
    note.text = text;
    note.given_ms = steady_ms();
    note.set = true;
}

void screen_note_saved(const char* name)
{
    // With no host path for the name, the note shows the DOS name as given.
    const std::string host = dos_host_path(name);
    screen_note("saved " + (host.empty() ? std::string(name) : host));
}
