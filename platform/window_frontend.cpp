// The SDL window front end.
//
// The window is redrawn at most 25 times a second while the program runs,
// and only when the PC's picture or the board's frame has changed, so a
// conversion loses little time to it; service() is called at every look
// at the keyboard or mouse, so the picture, the "Abort or Save? (A/S)"
// prompt and the board's live video show as they happen. Nothing here
// changes the machine: reading the board's frame only brings it up to the
// clock, as the program's next access would.
#include "platform/window_frontend.h"

#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/render.h"
#include "platform/render_overlay.h"
#include "platform/script.h"
#include "platform/shared_library.h"
#include "platform/video.h"
#include "platform/vision16.h"
#include "platform/window_keys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// --- the parts without a window ---------------------------------------------------

MonitorFit fit_to_monitor(int width, int height, int panel_w, int panel_h)
{
    MonitorFit fit;
    if (width <= 0 || height <= 0 || panel_w <= 0 || panel_h <= 0) return fit;
    const int w = std::min(panel_w, panel_h * 4 / 3), h = w * 3 / 4;
    fit.picture = {(panel_w - w) / 2, (panel_h - h) / 2, w, h};
    return fit;
}

std::vector<SharpTap> sharp_taps(int source, int result)
{
    std::vector<SharpTap> taps(size_t(std::max(result, 0)));
    if (source <= 0 || result <= 0) return taps;
    for (int i = 0; i < result; ++i) {
        SharpTap& t = taps[size_t(i)];
        if (source > result) {
            // Shrunk: the two source pixels nearest the result pixel's centre.
            const int64_t centre2 = int64_t(2 * i + 1) * source - result;   // twice the centre, in 1/result
            const int64_t base = centre2 < 0 ? 0 : centre2 / (2 * result);
            t.first = int(std::min<int64_t>(base, source - 1));
            t.next = centre2 < 0 ? 0 : int((centre2 - base * 2 * result) * 256 / (2 * result));
        } else {
            // Enlarged: the result pixel spans [a, b) of the source, in 1/result
            // units; it straddles at most one source pixel's edge.
            const int64_t a = int64_t(i) * source, b = int64_t(i + 1) * source;
            t.first = int(a / result);
            const int64_t edge = int64_t(t.first + 1) * result;
            t.next = b > edge ? int((b - edge) * 256 / (b - a)) : 0;
        }
        if (t.first >= source - 1) {
            t.first = source - 1;
            t.next = 0;
        }
    }
    return taps;
}

RgbImage sharp_scale(const RgbImage& image, int width, int height)
{
    RgbImage out;
    if (width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.rgb.assign(size_t(width) * height * 3, 0);
    if (image.width <= 0 || image.height <= 0) return out;
    const std::vector<SharpTap> across = sharp_taps(image.width, width), down = sharp_taps(image.height, height);
    // Each source row scaled across once, then the rows mixed down.
    std::vector<uint16_t> rows(size_t(image.height) * width * 3);
    for (int y = 0; y < image.height; ++y) {
        uint16_t* row = &rows[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const SharpTap& t = across[size_t(x)];
            const uint8_t* p = image.pixel(t.first, y);
            const uint8_t* q = t.next ? image.pixel(t.first + 1, y) : p;
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = uint16_t(p[c] * (256 - t.next) + q[c] * t.next);
        }
    }
    for (int y = 0; y < height; ++y) {
        const SharpTap& t = down[size_t(y)];
        const uint16_t* p = &rows[size_t(t.first) * width * 3];
        const uint16_t* q = t.next ? p + size_t(width) * 3 : p;
        uint8_t* o = &out.rgb[size_t(y) * width * 3];
        for (int i = 0; i < width * 3; ++i)
            o[i] = uint8_t((uint32_t(p[i]) * uint32_t(256 - t.next) + uint32_t(q[i]) * uint32_t(t.next) + 32768) >> 16);
    }
    return out;
}

namespace {
constexpr int CAPTION_MIN_H = 64;
constexpr int PC_HEIGHTS[] = {960, 720, 480};
}  // namespace

WindowLayout layout_in_window(int width, int height, bool board_shown)
{
    WindowLayout l;
    l.width = width;
    l.height = height;
    // The board's frame keeps its own size down to the narrowest window that
    // opens (a 640 x 480 PC panel beside it); narrower, it shrinks with the window.
    const int board_w = board_shown ? std::min(BOARD_PANEL_W, width * 4 / 9) : 0;
    const int board_h = board_w * BOARD_PANEL_H / BOARD_PANEL_W;
    const int room = width - board_w;
    const int pc_w = std::max(0, std::min(room, height * 4 / 3)), pc_h = pc_w * 3 / 4;
    l.pc = {(room - pc_w) / 2, (height - pc_h) / 2, pc_w, pc_h};
    if (board_shown) {
        l.board = {room, 0, board_w, board_h};
        l.caption = {room, board_h, board_w, std::max(0, height - board_h)};
    }
    return l;
}

WindowLayout window_layout(int pc_height, bool board_shown)
{
    const int width = pc_height * 4 / 3 + (board_shown ? BOARD_PANEL_W : 0);
    const int height = board_shown ? std::max(pc_height, BOARD_PANEL_H + CAPTION_MIN_H) : pc_height;
    return layout_in_window(width, height, board_shown);
}

int choose_pc_height(int usable_w, int usable_h, bool board_shown)
{
    for (int h : PC_HEIGHTS) {
        const WindowLayout l = window_layout(h, board_shown);
        if (l.width <= usable_w && l.height <= usable_h) return h;
    }
    return PC_HEIGHTS[std::size(PC_HEIGHTS) - 1];
}

void square_wave_fill(SquareWave& wave, int16_t* out, int count)
{
    // A pitch above half the sample rate cannot be played; it was above
    // hearing on the PC as well.
    const bool audible = wave.hertz > 0 && wave.hertz < unsigned(AUDIO_RATE / 2);
    const double step = double(wave.hertz) / AUDIO_RATE;
    for (int i = 0; i < count; ++i) {
        if (wave.samples_left == 0) {
            out[i] = 0;
            continue;
        }
        --wave.samples_left;
        if (!audible) {
            out[i] = 0;
            continue;
        }
        out[i] = wave.phase < 0.5 ? AUDIO_AMPLITUDE : int16_t(-AUDIO_AMPLITUDE);
        wave.phase += step;
        if (wave.phase >= 1.0) wave.phase -= 1.0;
    }
}

uint64_t tone_samples(unsigned ticks) { return uint64_t(ticks) * 65536u * AUDIO_RATE / PIT_HZ; }

// --- the window ---------------------------------------------------------------

namespace {

// SDL is loaded when a window is opened, not when the program starts: a
// batch run, the terminal and the headless front end load none of the
// window system's libraries.
#define PAVO_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetKeyboardState) \
    X(SDL_GetModState) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetTicks) \
    X(SDL_GetWindowFlags) \
    X(SDL_HideWindow) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_LockAudioDevice) \
    X(SDL_LockTexture) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_Quit) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderDrawLine) \
    X(SDL_RenderPresent) \
    X(SDL_RenderReadPixels) \
    X(SDL_RenderSetViewport) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetTextureScaleMode) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowCursor) \
    X(SDL_StartTextInput) \
    X(SDL_UnlockAudioDevice) \
    X(SDL_UnlockTexture) \
    X(SDL_WaitEventTimeout)

struct SdlLibrary {
    SharedLibrary library;
    PAVO_SDL_FUNCTIONS(PAVO_LIBRARY_POINTER)
};

SdlLibrary sdl;

constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

bool load_sdl(std::string& error)
{
    if (sdl.library.handle) return true;
    if (!open_shared_library(sdl.library, SDL_LIBRARY, &error)) return false;
#define PAVO_SDL_LOAD(name) find_library_function(sdl.library, sdl.name, #name, &error) &&
    if (PAVO_SDL_FUNCTIONS(PAVO_SDL_LOAD) true) return true;
#undef PAVO_SDL_LOAD
    close_shared_library(sdl.library);
    sdl = SdlLibrary{};
    return false;
}

constexpr Uint32 FRAME_MS = 40;          // at most 25 redraws a second
constexpr Uint32 EVENTS_MS = 5;          // host input looked at this often while the program runs
constexpr Uint32 CURSOR_BLINK_MS = 233;  // the VGA's cursor: 16 frames on, 16 off
// The last line under the board's monitor.
const std::string BOARD_KEYS = "F12 hides it, F11 screenshot, Alt-Enter full screen";
// Room for the window's title bar on the desktop.
constexpr int TITLE_BAR_H = 40;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* pc = nullptr;
    SDL_Texture* board = nullptr;
    SDL_Texture* caption = nullptr;
    int pc_texture_w = 0, pc_texture_h = 0;
    int board_texture_w = 0, board_texture_h = 0;
    int caption_texture_w = 0, caption_texture_h = 0;
    SDL_AudioDeviceID audio = 0;
    SquareWave wave;                     // guarded by the audio device's lock

    bool board_shown = false;
    bool fullscreen = false;
    bool sized_by_person = false;        // the window is not the size it was given
    SDL_Rect usable{0, 0, 1920, 1080};   // the desktop's room for windows
    WindowLayout layout;
    MonitorFit fit;

    ShownPicture shown_pc, shown_board;  // what the textures show now
    std::vector<std::string> last_caption;
    std::string last_title;
    bool dirty = true;
    Uint32 last_present = 0, last_events = 0;
    Uint32 close_asked_at = 0;           // a close held back while a picture was on view
    bool close_requested = false;
    bool person_gone = false;            // the window was closed: nobody types any more
    bool pointer_hidden = false;
};

Window win;

void destroy_texture(SDL_Texture*& t)
{
    if (t) sdl.SDL_DestroyTexture(t);
    t = nullptr;
}

SDL_Texture* make_texture(int w, int h, SDL_ScaleMode scale)
{
    SDL_Texture* t = sdl.SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t) sdl.SDL_SetTextureScaleMode(t, scale);
    return t;
}

// Copies `image` into the texture `t` (made, or made again, at its size,
// scaled with `scale` where it is drawn larger or smaller).
void fill_texture(SDL_Texture*& t, int& tw, int& th, const RgbImage& image, SDL_ScaleMode scale = SDL_ScaleModeNearest)
{
    if (image.width <= 0 || image.height <= 0) return;
    if (!t || tw != image.width || th != image.height) {
        destroy_texture(t);
        t = make_texture(image.width, image.height, scale);
        tw = image.width;
        th = image.height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!t || sdl.SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * pitch, image.pixel(0, y), size_t(image.width) * 3);
    sdl.SDL_UnlockTexture(t);
}

// The PC's picture, sharply scaled to fill its 4:3 panel: the texture is
// drawn one to one.
void update_pc(const RgbImage& image)
{
    win.fit = fit_to_monitor(image.width, image.height, win.layout.pc.w, win.layout.pc.h);
    if (win.fit.picture.w <= 0) {
        destroy_texture(win.pc);
        return;
    }
    fill_texture(win.pc, win.pc_texture_w, win.pc_texture_h, sharp_scale(image, win.fit.picture.w, win.fit.picture.h));
}

// The board's frame (none without a board: its panel stays black).
void update_board(const RgbImage& picture)
{
    fill_texture(win.board, win.board_texture_w, win.board_texture_h, picture, SDL_ScaleModeLinear);
}

// The caption under the board's monitor, in the PC's own 8 x 16 font.
void update_caption(const std::vector<std::string>& lines)
{
    const int w = win.layout.caption.w, h = win.layout.caption.h;
    if (w <= 0 || h <= 0) return;
    RgbImage image;
    image.width = w;
    image.height = h;
    image.rgb.assign(size_t(w) * h * 3, 0);
    const uint8_t* font = cp437_glyphs(16);
    for (int line = 0; line < int(lines.size()); ++line)
        for (size_t i = 0; i < lines[line].size() && int(i + 1) * 8 <= w; ++i) {
            const uint8_t* glyph = font + uint8_t(lines[line][i]) * 16;
            for (int y = 0; y < 16 && 8 + line * 20 + y < h; ++y)
                for (int x = 0; x < 8; ++x)
                    if (glyph[y] & (0x80 >> x))
                        std::memset(&image.rgb[(size_t(8 + line * 20 + y) * w + i * 8 + x) * 3], 0xAA, 3);
        }
    fill_texture(win.caption, win.caption_texture_w, win.caption_texture_h, image);
}

// Brings the textures up to date; true when anything changed. `lit`: the
// cursor and blinking characters in their lit phase (screenshots), else as
// the clock has them.
bool update(bool lit)
{
    const Uint32 now = sdl.SDL_GetTicks();
    RenderOptions options;
    options.cursor_on = lit || (now / CURSOR_BLINK_MS) % 2 == 0;
    options.blink_on = lit || (now / (2 * CURSOR_BLINK_MS)) % 2 == 0;
    RgbImage pc = render_display(options);
    draw_pointer_overlay(pc);
    bool changed = win.dirty;
    if (picture_changed(win.shown_pc, pc) || changed) {
        update_pc(pc);
        changed = true;
    }
    if (win.board_shown) {
        const BoardPanel panel = board_panel(BOARD_KEYS);
        if (picture_changed(win.shown_board, panel.picture) || win.dirty) {
            update_board(panel.picture);
            changed = true;
        }
        if (win.dirty || panel.caption != win.last_caption) {
            update_caption(panel.caption);
            win.last_caption = panel.caption;
            changed = true;
        }
    }
    win.dirty = false;
    return changed;
}

SDL_Rect sdl_rect(const PanelRect& r, int dx = 0, int dy = 0) { return SDL_Rect{r.x + dx, r.y + dy, r.w, r.h}; }

void draw_frame()
{
    // The whole window: after a change of size (the full screen above all)
    // a renderer can keep the area of the size before.
    sdl.SDL_RenderSetViewport(win.renderer, nullptr);
    sdl.SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    sdl.SDL_RenderClear(win.renderer);
    if (win.pc && win.fit.picture.w > 0) {
        const SDL_Rect d = sdl_rect(win.fit.picture, win.layout.pc.x, win.layout.pc.y);
        sdl.SDL_RenderCopy(win.renderer, win.pc, nullptr, &d);
    }
    if (win.board_shown && win.layout.board.w > 0) {
        // A grey line between the two monitors.
        sdl.SDL_SetRenderDrawColor(win.renderer, 85, 85, 85, 255);
        sdl.SDL_RenderDrawLine(win.renderer, win.layout.board.x, 0, win.layout.board.x, win.layout.height - 1);
        const SDL_Rect b = sdl_rect(win.layout.board), c = sdl_rect(win.layout.caption);
        if (win.board) sdl.SDL_RenderCopy(win.renderer, win.board, nullptr, &b);
        if (win.caption && c.w > 0 && c.h > 0) sdl.SDL_RenderCopy(win.renderer, win.caption, nullptr, &c);
    }
}

// The title names the keys of what is on view, or a recent note.
void update_title()
{
    std::string title = screen_title();
    if (title == win.last_title) return;
    sdl.SDL_SetWindowTitle(win.window, title.c_str());
    win.last_title = std::move(title);
}

void present(bool force)
{
    if (update(false) || force) {
        draw_frame();
        sdl.SDL_RenderPresent(win.renderer);
    }
    win.last_present = sdl.SDL_GetTicks();
    update_title();
}

// The panels in the window as it is now.
void lay_out()
{
    int w = 0, h = 0;
    sdl.SDL_GetRendererOutputSize(win.renderer, &w, &h);
    if (!win.fullscreen && (w != win.layout.width || h != win.layout.height)) win.sized_by_person = true;
    win.layout = layout_in_window(w, h, win.board_shown);
    win.dirty = true;
}

// A window (not the full screen) takes the size that suits its panels:
// the tallest PC panel that fits the desktop, with or without the board's.
void size_window()
{
    const int pc_height = choose_pc_height(win.usable.w, win.usable.h - TITLE_BAR_H, win.board_shown);
    const WindowLayout natural = window_layout(pc_height, win.board_shown);
    sdl.SDL_SetWindowSize(win.window, natural.width, natural.height);
    // The window manager may take a moment: until it has, the panels are laid
    // out for the size asked for; the size change lays them out again.
    win.layout = natural;
    win.sized_by_person = false;
    win.dirty = true;
}

// What the window shows, in the lit phase of the cursor.
bool read_window(RgbImage& image, std::string& error)
{
    update(true);
    win.dirty = true;   // the next redraw goes back to the blinking phase
    draw_frame();
    int w = 0, h = 0;
    sdl.SDL_GetRendererOutputSize(win.renderer, &w, &h);
    image.width = w;
    image.height = h;
    image.rgb.assign(size_t(w) * h * 3, 0);
    const bool read = sdl.SDL_RenderReadPixels(win.renderer, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), w * 3) == 0;
    sdl.SDL_RenderPresent(win.renderer);
    if (!read) error = std::string("cannot read the window: ") + sdl.SDL_GetError();
    return read;
}

void take_screenshot()
{
    std::string error;
    RgbImage image;
    std::string note;
    if (!window_screenshot(image, error)) {
        note = error;
    } else {
        // The first free name of pavo001.png .. pavo999.png in the current directory.
        std::string name;
        for (int n = 1; n < 1000 && name.empty(); ++n) {
            char candidate[16];
            std::snprintf(candidate, sizeof candidate, "pavo%03d.png", n);
            std::error_code ignored;
            if (!std::filesystem::exists(candidate, ignored)) name = candidate;
        }
        std::string why;
        if (name.empty()) note = "no free screenshot name (pavo001.png .. pavo999.png are taken)";
        else if (!write_png(name.c_str(), image, &why)) note = "cannot write " + name + ": " + why;
        else note = "screenshot saved as " + name;
    }
    std::fprintf(stderr, "pavo: %s\n", note.c_str());
    screen_note(note);
    update_title();
}

// Shown or hidden, the board's monitor leaves the PC's the room there is:
// a window of the size PAVO gave it takes the size that suits the new
// panels (the PC's larger without the board's beside it); one the person
// sized, maximised or made the whole screen keeps its size.
void show_board_monitor(bool shown)
{
    win.board_shown = shown;
    if (win.fullscreen || win.sized_by_person || (sdl.SDL_GetWindowFlags(win.window) & SDL_WINDOW_MAXIMIZED)) {
        const WindowLayout now = win.layout;
        win.layout = layout_in_window(now.width, now.height, shown);
        win.dirty = true;
    } else {
        size_window();
    }
}

void toggle_fullscreen()
{
    win.fullscreen = !win.fullscreen;
    sdl.SDL_SetWindowFullscreen(win.window, win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!win.fullscreen) size_window();
    else lay_out();
}

// The host pointer over the PC's monitor, as a position on the driver's grid.
void mouse_moved(int x, int y)
{
    const MouseState m = mouse_state();
    const PanelRect& p = win.fit.picture;
    const int px = x - win.layout.pc.x - p.x, py = y - win.layout.pc.y - p.y;
    const bool over = px >= 0 && py >= 0 && px < p.w && py < p.h;
    // The driver's pointer stands for the host's over the monitor.
    if (over != win.pointer_hidden && m.installed) {
        sdl.SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        win.pointer_hidden = over;
    }
    if (!m.installed || p.w <= 0 || p.h <= 0) return;
    const int gx = std::clamp(px, 0, p.w - 1) * m.grid_width / p.w;
    const int gy = std::clamp(py, 0, p.h - 1) * m.grid_height / p.h;
    mouse_host_move(gx, gy);
}

void utf8_typed(const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t code = *s++;
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        if (more) code &= 0x3F >> more;
        for (; more > 0 && (*s & 0xC0) == 0x80; --more) code = code << 6 | (*s++ & 0x3F);
        if (uint16_t word = window_text_key(code)) keyboard_type(word);
    }
}

// A close request (the window's close button, or Alt-F4 where the desktop
// takes that key for itself). Alt-F4 is also the key that turns a VGA
// picture's saturation up: while a converted picture is on view, which
// nobody has saved yet, a close with Alt held is that key, and any other
// close is held back with a note, and taken when it comes again within the
// note's time.
void close_asked()
{
    if (screen_state() != ScreenState::picture) {
        win.close_requested = true;
        return;
    }
    const Uint8* keys = sdl.SDL_GetKeyboardState(nullptr);
    if ((sdl.SDL_GetModState() & KMOD_ALT) || (keys && keys[SDL_SCANCODE_F4])) {
        const WindowKey k = window_key(SDLK_F4, KMOD_LALT);
        if (k.kind == WindowKeyKind::key) keyboard_type(k.word);
        return;
    }
    const Uint32 now = sdl.SDL_GetTicks();
    if (win.close_asked_at && !SDL_TICKS_PASSED(now, win.close_asked_at + Uint32(NOTE_MS))) {
        win.close_requested = true;
        return;
    }
    win.close_asked_at = now;
    screen_note("the picture is not saved: S saves it, Esc goes back; close again to leave");
    update_title();
}

void handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: close_asked(); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_asked();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) lay_out();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) win.dirty = true;
        break;
    case SDL_KEYDOWN: {
        const WindowKey k = window_key(e.key.keysym.sym, e.key.keysym.mod);
        if (k.kind == WindowKeyKind::key) keyboard_type(k.word);
        else if (k.kind == WindowKeyKind::screenshot && !e.key.repeat) take_screenshot();
        else if (k.kind == WindowKeyKind::board_monitor && !e.key.repeat) show_board_monitor(!win.board_shown);
        else if (k.kind == WindowKeyKind::fullscreen && !e.key.repeat) toggle_fullscreen();
        break;
    }
    case SDL_TEXTINPUT:
    {
        // Ctrl and Alt combinations have their words from the key press.
        const SDL_Keymod mod = sdl.SDL_GetModState();
        if (!(mod & KMOD_CTRL) && !((mod & KMOD_ALT) && !(mod & KMOD_MODE))) utf8_typed(e.text.text);
        break;
    }
    case SDL_MOUSEMOTION: mouse_moved(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
            mouse_moved(e.button.x, e.button.y);
            mouse_host_button(e.button.button == SDL_BUTTON_LEFT ? MOUSE_LEFT : MOUSE_RIGHT,
                              e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    default: break;
    }
}

void audio_callback(void*, Uint8* stream, int length)
{
    square_wave_fill(win.wave, reinterpret_cast<int16_t*>(stream), length / 2);
}

// The sound libraries (ALSA's above all) write their complaints on the
// standard error when a machine has no sound device, or a different one
// than they expect: while the sound is opened and closed the standard error
// goes nowhere, and the window says once, in its title, that there is no sound.
struct QuietStderr {
    int saved = -1;
    QuietStderr()
    {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = dup(STDERR_FILENO);
        if (saved >= 0) dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr()
    {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
};

void open_audio()
{
    QuietStderr quiet;
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = AUDIO_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = audio_callback;
        win.audio = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (win.audio) sdl.SDL_PauseAudioDevice(win.audio, 0);
    else screen_note("no sound device: the beeps are silent");
}

void close_window()
{
    {
        QuietStderr quiet;
        if (win.audio) sdl.SDL_CloseAudioDevice(win.audio);
    }
    destroy_texture(win.pc);
    destroy_texture(win.board);
    destroy_texture(win.caption);
    if (win.renderer) sdl.SDL_DestroyRenderer(win.renderer);
    if (win.window) sdl.SDL_DestroyWindow(win.window);
    if (win.window) {
        QuietStderr quiet;
        sdl.SDL_Quit();
    }
    win = Window{};
}

void open_window()
{
    close_window();
    std::string missing;
    // A PAVO_DISPLAY that cannot be had is a refused setting (status 2).
    if (!load_sdl(missing))
        throw MachineFault("PAVO_DISPLAY=window needs the SDL 2 library (Debian: libsdl2-2.0-0): " + missing, 2);
    // Signals are the run's own business (platform/cleanup): SDL leaves them alone.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window systems' client libraries tried in turn say on the standard
    // error what they lack (Wayland's "XDG_RUNTIME_DIR is invalid" on an X
    // desktop); the run's own message says what matters.
    int started;
    {
        QuietStderr quiet;
        started = sdl.SDL_Init(SDL_INIT_VIDEO);
    }
    if (started != 0)
        throw MachineFault(std::string("PAVO_DISPLAY=window: cannot open a window: ") + sdl.SDL_GetError() +
                               " (PAVO_DISPLAY=terminal or none need no window system)",
                           2);
    // Without a window system SDL falls back on drivers that show nothing;
    // they serve only where the person asked for them (SDL_VIDEODRIVER).
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    const std::string driver_name = driver ? driver : "";
    if ((driver_name == "offscreen" || driver_name == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        sdl.SDL_Quit();
        throw MachineFault("PAVO_DISPLAY=window: there is no window system to show the window on (neither DISPLAY "
                           "nor WAYLAND_DISPLAY is set); PAVO_DISPLAY=terminal or none need none",
                           2);
    }
    win.board_shown = vision16_present();
    sdl.SDL_GetDisplayUsableBounds(0, &win.usable);
    const WindowLayout natural =
        window_layout(choose_pc_height(win.usable.w, win.usable.h - TITLE_BAR_H, win.board_shown), win.board_shown);
    win.window = sdl.SDL_CreateWindow("PAVO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, natural.width,
                                      natural.height, SDL_WINDOW_RESIZABLE);
    if (win.window) win.renderer = sdl.SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        std::string error = sdl.SDL_GetError();
        close_window();
        sdl.SDL_Quit();
        throw MachineFault("PAVO_DISPLAY=window: cannot open a window: " + error, 2);
    }
    sdl.SDL_SetWindowMinimumSize(win.window, 320, 240);
    win.layout = natural;
    lay_out();
    sdl.SDL_StartTextInput();
    open_audio();
    present(true);
}

void service(int wait_ms)
{
    if (!win.window) return;
    Uint32 now = sdl.SDL_GetTicks();
    if (wait_ms <= 0 && !SDL_TICKS_PASSED(now, win.last_events + EVENTS_MS)) return;
    const Uint32 deadline = now + Uint32(std::max(wait_ms, 0));
    SDL_Event e;
    for (;;) {
        while (sdl.SDL_PollEvent(&e)) handle(e);
        win.last_events = sdl.SDL_GetTicks();
        if (win.close_requested) break;
        now = sdl.SDL_GetTicks();
        if (SDL_TICKS_PASSED(now, win.last_present + FRAME_MS)) present(false);
        if (SDL_TICKS_PASSED(now, deadline)) break;
        const Uint32 until_frame = win.last_present + FRAME_MS - now;
        const Uint32 left = std::min(deadline - now, std::min(until_frame, FRAME_MS));
        if (sdl.SDL_WaitEventTimeout(&e, int(std::max<Uint32>(left, 1)))) handle(e);
    }
    if (win.close_requested) {
        // Once: the exit itself looks at the keyboard on its way.
        win.close_requested = false;
        win.person_gone = true;
        sdl.SDL_HideWindow(win.window);
        dos_program_exit();
    }
}

// Once the window is closed, a key the exit still asks for is answered as
// input that has ended: nobody is there to press it.
bool has_input() { return win.window != nullptr && !win.person_gone; }

void play_tone(unsigned hertz, unsigned ticks)
{
    if (!win.audio) return;
    sdl.SDL_LockAudioDevice(win.audio);
    win.wave = SquareWave{hertz, tone_samples(ticks), 0.0};
    sdl.SDL_UnlockAudioDevice(win.audio);
}

const FrontEnd WINDOW{"window", open_window, close_window, service, has_input, play_tone};

PAVO_FRONTEND(WINDOW);

// The script's "window" dump: a PNG of what the window shows.
bool dump_window(const std::string& path, std::string& error)
{
    RgbImage image;
    if (!window_screenshot(image, error)) return false;
    return write_png(path.c_str(), image, &error);
}

}  // namespace

bool window_screenshot(RgbImage& image, std::string& error)
{
    if (!win.window) {
        error = "there is no window (PAVO_DISPLAY=window shows one)";
        return false;
    }
    return read_window(image, error);
}

namespace {

struct WindowDump {
    WindowDump() { script_register_dump("window", dump_window); }
};
WindowDump window_dump;

}  // namespace
