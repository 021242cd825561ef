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
#include <filesystem>
#include <string>
#include <vector>

// --- the parts without a window ---------------------------------------------------

MonitorFit fit_to_monitor(int width, int height, int panel_w, int panel_h)
{
    MonitorFit fit;
    if (width <= 0 || height <= 0 || panel_w <= 0 || panel_h <= 0) return fit;
    // The largest whole factor across whose 4:3 height still fits the panel.
    int across = std::min(panel_w / width, panel_h * 4 / 3 / width);
    int w, h;
    if (across >= 1) {
        w = across * width;
        h = (w * 3 + 2) / 4;
    } else {
        across = 1;
        w = std::min(panel_w, panel_h * 4 / 3);
        h = w * 3 / 4;
    }
    fit.repeat_x = across;
    fit.repeat_y = std::max(1, (h + height - 1) / height);
    fit.picture = {(panel_w - w) / 2, (panel_h - h) / 2, w, h};
    return fit;
}

namespace {
constexpr int CAPTION_MIN_H = 64;
constexpr int PC_HEIGHTS[] = {960, 720, 480};
}  // namespace

WindowLayout window_layout(int pc_height, bool board_shown)
{
    WindowLayout l;
    l.pc = {0, 0, pc_height * 4 / 3, pc_height};
    l.width = l.pc.w;
    l.height = pc_height;
    if (board_shown) {
        l.board = {l.pc.w, 0, BOARD_PANEL_W, BOARD_PANEL_H};
        l.caption = {l.pc.w, BOARD_PANEL_H, BOARD_PANEL_W, std::max(pc_height - BOARD_PANEL_H, CAPTION_MIN_H)};
        l.width += BOARD_PANEL_W;
        l.height = std::max(pc_height, BOARD_PANEL_H + l.caption.h);
    }
    return l;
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
    X(SDL_GetModState) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetTicks) \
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
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetTextureScaleMode) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowCursor) \
    X(SDL_StartTextInput) \
    X(SDL_UnlockAudioDevice) \
    X(SDL_UnlockTexture) \
    X(SDL_WaitEventTimeout)

struct SdlLibrary {
    SharedLibrary library;
#define PAVO_SDL_POINTER(name) decltype(&::name) name = nullptr;
    PAVO_SDL_FUNCTIONS(PAVO_SDL_POINTER)
#undef PAVO_SDL_POINTER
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
constexpr Uint32 TITLE_NOTE_MS = 3000;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* pc = nullptr;
    SDL_Texture* board = nullptr;
    SDL_Texture* caption = nullptr;
    int pc_texture_w = 0, pc_texture_h = 0;
    SDL_AudioDeviceID audio = 0;
    SquareWave wave;                     // guarded by the audio device's lock

    int pc_height = 480;
    bool board_shown = false;
    WindowLayout layout;
    MonitorFit fit;

    RgbImage last_pc;                    // what the textures show now
    std::vector<uint8_t> last_board;
    std::string last_caption;
    bool dirty = true;
    Uint32 last_present = 0, last_events = 0, title_note_until = 0;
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

// The mouse driver draws its own pointer in text modes; in graphics modes
// the monitor shows an arrow where the driver has it, while it is shown.
void draw_graphics_pointer(RgbImage& image)
{
    const MouseState m = mouse_state();
    TextScreenView view;
    if (!m.installed || m.show_counter != 0 || video_text_screen(view) || m.grid_width <= 0 || m.grid_height <= 0)
        return;
    // An arrow of 12 rows: 'X' white, 'o' black outline.
    static constexpr const char* ARROW[] = {
        "o",        "oo",       "oXo",      "oXXo",      "oXXXo",     "oXXXXo",
        "oXXXXXo",  "oXXXXXXo", "oXXXXoooo", "oXXoXo",   "oXo oXo",   "oo  oXo",
    };
    const int px = m.x * image.width / m.grid_width, py = m.y * image.height / m.grid_height;
    for (int r = 0; r < int(std::size(ARROW)); ++r)
        for (int c = 0; ARROW[r][c]; ++c) {
            const int x = px + c, y = py + r;
            if (ARROW[r][c] == ' ' || x >= image.width || y >= image.height) continue;
            uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            std::memset(p, ARROW[r][c] == 'X' ? 255 : 0, 3);
        }
}

void update_pc(const RgbImage& image)
{
    const MonitorFit fit = fit_to_monitor(image.width, image.height, win.layout.pc.w, win.layout.pc.h);
    const int tw = std::max(1, image.width * fit.repeat_x), th = std::max(1, image.height * fit.repeat_y);
    if (!win.pc || tw != win.pc_texture_w || th != win.pc_texture_h) {
        destroy_texture(win.pc);
        win.pc = make_texture(tw, th, SDL_ScaleModeLinear);
        win.pc_texture_w = tw;
        win.pc_texture_h = th;
    }
    win.fit = fit;
    void* pixels = nullptr;
    int pitch = 0;
    if (!win.pc || sdl.SDL_LockTexture(win.pc, nullptr, &pixels, &pitch) != 0) return;
    auto* out = static_cast<uint8_t*>(pixels);
    if (image.width == 0) {
        std::memset(out, 0, size_t(pitch) * th);
    } else {
        for (int y = 0; y < image.height; ++y) {
            uint8_t* row = out + size_t(y) * fit.repeat_y * pitch;
            const uint8_t* in = image.pixel(0, y);
            if (fit.repeat_x == 1) {
                std::memcpy(row, in, size_t(image.width) * 3);
            } else {
                uint8_t* o = row;
                for (int x = 0; x < image.width; ++x, in += 3)
                    for (int k = 0; k < fit.repeat_x; ++k, o += 3) std::memcpy(o, in, 3);
            }
            for (int k = 1; k < fit.repeat_y; ++k) std::memcpy(row + size_t(k) * pitch, row, size_t(tw) * 3);
        }
    }
    sdl.SDL_UnlockTexture(win.pc);
}

void update_board(const std::vector<uint8_t>& rgb)
{
    if (!win.board) win.board = make_texture(BOARD_PANEL_W, BOARD_PANEL_H, SDL_ScaleModeNearest);
    void* pixels = nullptr;
    int pitch = 0;
    if (!win.board || sdl.SDL_LockTexture(win.board, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < BOARD_PANEL_H; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * pitch;
        if (rgb.empty()) std::memset(row, 0, size_t(BOARD_PANEL_W) * 3);
        else std::memcpy(row, &rgb[size_t(VISION16_VIDEO_FIRST_LINE + y) * VISION16_COLUMNS * 3], size_t(BOARD_PANEL_W) * 3);
    }
    sdl.SDL_UnlockTexture(win.board);
}

// The board's frame as its monitor shows it, or nothing without a board.
std::vector<uint8_t> board_picture() { return vision16_present() ? vision16_frame_rgb() : std::vector<uint8_t>{}; }

std::string board_state()
{
    if (!vision16_present()) return "no board in this machine";
    if (vision16_source() == Vision16Source::none) return "no video signal";
    switch (vision16_control0() & 3) {
    case 2: return "live video";
    case 3: return "capturing a frame";
    default: return "frame held";
    }
}

// The caption under the board's monitor, in the PC's own 8 x 16 font: the
// board's state, then (after a line feed in `state`) the source it shows.
void update_caption(const std::string& state)
{
    const size_t feed = state.find('\n');
    const std::string source = feed == std::string::npos ? "" : " " + state.substr(feed + 1);
    const std::string lines[] = {" VISION 16 monitor: " + state.substr(0, feed), source, " F12 hides it, F11 takes a screenshot"};
    const int w = win.layout.caption.w, h = win.layout.caption.h;
    if (w <= 0 || h <= 0) return;
    if (!win.caption) win.caption = make_texture(w, h, SDL_ScaleModeNearest);
    void* pixels = nullptr;
    int pitch = 0;
    if (!win.caption || sdl.SDL_LockTexture(win.caption, nullptr, &pixels, &pitch) != 0) return;
    auto* out = static_cast<uint8_t*>(pixels);
    std::memset(out, 0, size_t(pitch) * h);
    const uint8_t* font = cp437_glyphs(16);
    for (int line = 0; line < int(std::size(lines)); ++line)
        for (size_t i = 0; i < lines[line].size() && int(i + 1) * 8 <= w; ++i) {
            const uint8_t* glyph = font + uint8_t(lines[line][i]) * 16;
            for (int y = 0; y < 16 && 8 + line * 16 + y < h; ++y)
                for (int x = 0; x < 8; ++x)
                    if (glyph[y] & (0x80 >> x))
                        std::memset(out + size_t(8 + line * 16 + y) * pitch + (i * 8 + x) * 3, 0xAA, 3);
        }
    sdl.SDL_UnlockTexture(win.caption);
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
    draw_graphics_pointer(pc);
    bool changed = win.dirty;
    if (changed || pc.width != win.last_pc.width || pc.height != win.last_pc.height || pc.rgb != win.last_pc.rgb) {
        update_pc(pc);
        win.last_pc = std::move(pc);
        changed = true;
    }
    if (win.board_shown) {
        std::vector<uint8_t> frame = board_picture();
        if (win.dirty || frame != win.last_board) {
            update_board(frame);
            win.last_board = std::move(frame);
            changed = true;
        }
        std::string state = board_state();
        if (vision16_present()) state += "\n" + vision16_source_caption();
        if (win.dirty || state != win.last_caption) {
            update_caption(state);
            win.last_caption = std::move(state);
            changed = true;
        }
    }
    win.dirty = false;
    return changed;
}

SDL_Rect sdl_rect(const PanelRect& r, int dx = 0, int dy = 0) { return SDL_Rect{r.x + dx, r.y + dy, r.w, r.h}; }

void draw_frame()
{
    sdl.SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    sdl.SDL_RenderClear(win.renderer);
    if (win.pc) {
        const SDL_Rect d = sdl_rect(win.fit.picture, win.layout.pc.x, win.layout.pc.y);
        sdl.SDL_RenderCopy(win.renderer, win.pc, nullptr, &d);
    }
    if (win.board_shown) {
        // A grey line between the two monitors.
        sdl.SDL_SetRenderDrawColor(win.renderer, 85, 85, 85, 255);
        sdl.SDL_RenderDrawLine(win.renderer, win.layout.board.x, 0, win.layout.board.x, win.layout.height - 1);
        const SDL_Rect b = sdl_rect(win.layout.board), c = sdl_rect(win.layout.caption);
        if (win.board) sdl.SDL_RenderCopy(win.renderer, win.board, nullptr, &b);
        if (win.caption) sdl.SDL_RenderCopy(win.renderer, win.caption, nullptr, &c);
    }
}

void present(bool force)
{
    if (update(false) || force) {
        draw_frame();
        sdl.SDL_RenderPresent(win.renderer);
    }
    win.last_present = sdl.SDL_GetTicks();
    if (win.title_note_until && SDL_TICKS_PASSED(win.last_present, win.title_note_until)) {
        sdl.SDL_SetWindowTitle(win.window, "PAVO");
        win.title_note_until = 0;
    }
}

void lay_out()
{
    win.layout = window_layout(win.pc_height, win.board_shown);
    sdl.SDL_SetWindowSize(win.window, win.layout.width, win.layout.height);
    destroy_texture(win.caption);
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
    sdl.SDL_SetWindowTitle(win.window, ("PAVO - " + note).c_str());
    win.title_note_until = sdl.SDL_GetTicks() + TITLE_NOTE_MS;
}

void show_board_monitor(bool shown)
{
    win.board_shown = shown;
    lay_out();
}

// The host pointer over the PC's monitor, as a position on the driver's grid.
void mouse_moved(int x, int y)
{
    const MouseState m = mouse_state();
    const PanelRect& p = win.fit.picture;
    const int px = x - win.layout.pc.x - p.x, py = y - win.layout.pc.y - p.y;
    const bool over = px >= 0 && py >= 0 && px < p.w && py < p.h && x < win.layout.pc.w;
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

void handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: win.close_requested = true; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) win.close_requested = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            win.dirty = true;
        break;
    case SDL_KEYDOWN: {
        const WindowKey k = window_key(e.key.keysym.sym, e.key.keysym.mod);
        if (k.kind == WindowKeyKind::key) keyboard_type(k.word);
        else if (k.kind == WindowKeyKind::screenshot && !e.key.repeat) take_screenshot();
        else if (k.kind == WindowKeyKind::board_monitor && !e.key.repeat) show_board_monitor(!win.board_shown);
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

void open_audio()
{
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "pavo: no sound in the window: %s\n", sdl.SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = audio_callback;
    win.audio = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!win.audio) std::fprintf(stderr, "pavo: no sound in the window: %s\n", sdl.SDL_GetError());
    else sdl.SDL_PauseAudioDevice(win.audio, 0);
}

void close_window()
{
    if (win.audio) sdl.SDL_CloseAudioDevice(win.audio);
    destroy_texture(win.pc);
    destroy_texture(win.board);
    destroy_texture(win.caption);
    if (win.renderer) sdl.SDL_DestroyRenderer(win.renderer);
    if (win.window) sdl.SDL_DestroyWindow(win.window);
    if (win.window) sdl.SDL_Quit();
    win = Window{};
}

void open_window()
{
    close_window();
    std::string missing;
    if (!load_sdl(missing))
        throw MachineFault("PAVO_DISPLAY=window needs the SDL 2 library (Debian: libsdl2-2.0-0): " + missing);
    // Signals are the run's own business (platform/cleanup): SDL leaves them alone.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0)
        throw MachineFault(std::string("PAVO_DISPLAY=window: cannot open a window: ") + sdl.SDL_GetError() +
                           " (PAVO_DISPLAY=terminal or none need no window system)");
    // Without a window system SDL falls back on drivers that show nothing;
    // they serve only where the person asked for them (SDL_VIDEODRIVER).
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    const std::string driver_name = driver ? driver : "";
    if ((driver_name == "offscreen" || driver_name == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        sdl.SDL_Quit();
        throw MachineFault("PAVO_DISPLAY=window: there is no window system to show the window on (neither DISPLAY "
                           "nor WAYLAND_DISPLAY is set); PAVO_DISPLAY=terminal or none need none");
    }
    win.board_shown = vision16_present();
    SDL_Rect usable{0, 0, 1920, 1080};
    sdl.SDL_GetDisplayUsableBounds(0, &usable);
    // Room for the window's title bar.
    win.pc_height = choose_pc_height(usable.w, usable.h - 40, win.board_shown);
    win.layout = window_layout(win.pc_height, win.board_shown);
    win.window = sdl.SDL_CreateWindow("PAVO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win.layout.width,
                                  win.layout.height, 0);
    if (win.window) win.renderer = sdl.SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        std::string error = sdl.SDL_GetError();
        close_window();
        sdl.SDL_Quit();
        throw MachineFault("PAVO_DISPLAY=window: cannot open a window: " + error);
    }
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
