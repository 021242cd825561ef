// The "terminal" front end: the PC's monitor in the host's terminal (local
// or over SSH), its keyboard and xterm mouse reporting as the PC's keyboard
// and mouse, a tone as the terminal's bell.
//
// Text modes are drawn as text cells, by difference from what the terminal
// shows. Graphics modes, and the VISION 16 board's own monitor (on the key
// MONITOR_KEY_NAME), are drawn as a picture of a 4:3 monitor through chafa:
// the kitty graphics protocol or sixel where the terminal answers that it
// has them, otherwise half blocks. chafa is loaded when the first picture is
// drawn, so a run that never shows one (and every headless run) starts
// without it and its libraries.
//
// The terminal is the process's controlling terminal (/dev/tty). While the
// front end is open it is in raw mode on the alternate screen with mouse
// reporting on; every way out gives it back as it was: close (the program's
// exit, a batch run's end), the DOS shell (for as long as it runs), Ctrl-Z
// (until the run goes on), and every signal that ends the process, a crash
// included (through the run's cleanup, platform/cleanup.h).
// Ctrl-C stays the terminal's interrupt, so a person can always get out.
#include "platform/cleanup.h"
#include "platform/dos.h"
#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/render.h"
#include "platform/render_overlay.h"
#include "platform/terminal_keys.h"
#include "platform/shared_library.h"
#include "platform/terminal_output.h"
#include "platform/video.h"
#include "platform/vision16.h"

#include <chafa.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The alternate screen, no autowrap, no cursor, mouse reports of presses,
// releases and every motion in SGR form (1000, 1003, 1006), the window
// title saved on xterm's title stack (22;0 t); and their undoing.
constexpr char ENTER_MODES[] =
    "\x1b[22;0t\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?1006h\x1b[0m\x1b[2J";
constexpr char LEAVE_MODES[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l\x1b[23;0t";
// Asks whether the kitty graphics protocol works (an APC query the terminal
// answers "OK" to, or ignores), then the primary device attributes, which
// every terminal answers (parameter 4: sixel graphics).
constexpr char GRAPHICS_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
constexpr int QUERY_WAIT_MS = 300;
// A cell's dots where the terminal does not say (the 1:2 shape
// terminal_picture_box takes then), for the size of a sixel or kitty picture.
constexpr int ASSUMED_CELL_W = 10, ASSUMED_CELL_H = 20;

constexpr int SCREEN_COLUMNS = 80, SCREEN_ROWS = 25;
// Looks at the screen at most this often while the program runs; a picture
// (rendered and encoded again) at most every PICTURE_MS.
constexpr uint64_t REFRESH_MS = 15, PICTURE_MS = 100, INPUT_POLL_MS = 2;
// Text printed to the standard output kept to write out after the screen
// closes (a batch run's messages).
constexpr size_t KEPT_TEXT_LIMIT = 1 << 20;
constexpr size_t KEPT_INPUT_LIMIT = 1 << 16;

enum class Pixels { blocks, sixel, kitty };
enum class Showing { nothing, text, picture, message };

struct Terminal {
    int fd = -1;
    termios saved{};
    bool modes_set = false;
    bool hung_up = false;
    std::string input;                 // bytes read and not yet decoded
    uint64_t input_since_ms = 0;       // when the oldest of them came
    uint64_t polled_at_ms = 0;
    int columns = 0, rows = 0;
    int cell_width = 0, cell_height = 0;   // in dots, 0 when the terminal does not say
    TerminalColours colours = TerminalColours::indexed16;
    Pixels pixels = Pixels::blocks;
    Showing showing = Showing::nothing;
    TerminalTextFrame shown;
    bool board_monitor = false;
    ShownPicture shown_picture;
    uint64_t refreshed_at_ms = 0, picture_at_ms = 0;
    TerminalBox box;                   // where the picture is
    TerminalBox text_box;              // where the text screen is
    bool resize_asked = false;         // the terminal was asked to grow to 80 x 25
    std::string title;                 // the window title set (OSC 2)
    std::string kept_text;
    // Standard error while it is this terminal: held in a file and written
    // out once the screen is closed, so that a message is not drawn over
    // the screen and then lost with it.
    int real_stderr = -1;
    std::FILE* held_errors = nullptr;
    std::string out;
};

Terminal term;

// What the signal handler needs, set before the modes are.
volatile sig_atomic_t modes_set_for_signal = 0;
int signal_fd = -1;
termios signal_saved{};
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;     // set again after a stop (Ctrl-Z, fg)

// The signals that end the run are the run's cleanup's (platform/cleanup.h):
// it removes the run's temporaries and calls restore_on_cleanup.
struct sigaction previous_winch, previous_stop;

uint64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

void write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // the terminal has gone: nothing more to show
        data += n;
        length -= size_t(n);
    }
}

void flush()
{
    if (term.fd >= 0 && !term.out.empty()) write_all(term.fd, term.out.data(), term.out.size());
    term.out.clear();
}

// Async-signal-safe: write() and tcsetattr() only. True when the modes were set.
bool leave_modes_from_signal()
{
    if (!modes_set_for_signal) return false;
    modes_set_for_signal = 0;
    ssize_t ignored = ::write(signal_fd, LEAVE_MODES, sizeof LEAVE_MODES - 1);
    (void)ignored;
    tcsetattr(signal_fd, TCSADRAIN, &signal_saved);
    return true;
}

// Ctrl-Z: the terminal is given back while the run is stopped, and taken
// again (and the screen drawn whole) when it goes on.
void suspend(int number)
{
    const int saved_errno = errno;
    const bool had_modes = leave_modes_from_signal();
    signal(number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(number);                       // stopped here until SIGCONT
    struct sigaction again{};
    again.sa_handler = suspend;
    sigemptyset(&again.sa_mask);
    sigaction(number, &again, nullptr);
    if (had_modes) resumed = 1;
    errno = saved_errno;
}

void restore_on_cleanup() { leave_modes_from_signal(); }

void note_resize(int) { resized = 1; }

void install_signal_handlers()
{
    cleanup_add_hook(restore_on_cleanup);
    struct sigaction winch{};
    winch.sa_handler = note_resize;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &previous_winch);
    struct sigaction stop{};
    stop.sa_handler = suspend;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &previous_stop);
    if (previous_stop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &previous_stop, nullptr);
}

void remove_signal_handlers()
{
    cleanup_remove_hook(restore_on_cleanup);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
}

void read_size()
{
    winsize size{};
    if (ioctl(term.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        term.columns = size.ws_col;
        term.rows = size.ws_row;
        term.cell_width = size.ws_xpixel ? size.ws_xpixel / size.ws_col : 0;
        term.cell_height = size.ws_ypixel ? size.ws_ypixel / size.ws_row : 0;
    } else {
        term.columns = SCREEN_COLUMNS;
        term.rows = SCREEN_ROWS;
    }
}

// Raw input: no line editing, no echo, bytes as they come, Ctrl-S and
// Ctrl-Q as keys; Ctrl-C, Ctrl-\ and Ctrl-Z still signal.
void set_modes()
{
    if (term.modes_set) return;
    termios raw = term.saved;
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    modes_set_for_signal = 1;
    tcsetattr(term.fd, TCSADRAIN, &raw);
    write_all(term.fd, ENTER_MODES, sizeof ENTER_MODES - 1);
    term.modes_set = true;
    term.showing = Showing::nothing;
    term.title.clear();   // said again: the title stack gave back the one before
}

void leave_modes()
{
    if (!term.modes_set) return;
    if (term.pixels == Pixels::kitty) term.out += "\x1b_Ga=d\x1b\\";
    term.out += LEAVE_MODES;
    flush();
    tcsetattr(term.fd, TCSADRAIN, &term.saved);
    modes_set_for_signal = 0;
    term.modes_set = false;
}

// --- pictures through chafa ------------------------------------------------------

struct Chafa {
    bool tried = false;
    SharedLibrary library;   // without it, pictures are half blocks
    decltype(&chafa_canvas_config_new) config_new;
    decltype(&chafa_canvas_config_set_geometry) set_geometry;
    decltype(&chafa_canvas_config_set_cell_geometry) set_cell_geometry;
    decltype(&chafa_canvas_config_set_canvas_mode) set_canvas_mode;
    decltype(&chafa_canvas_config_set_pixel_mode) set_pixel_mode;
    decltype(&chafa_canvas_config_set_symbol_map) set_symbol_map;
    decltype(&chafa_canvas_config_unref) config_unref;
    decltype(&chafa_symbol_map_new) symbol_map_new;
    decltype(&chafa_symbol_map_add_by_tags) add_by_tags;
    decltype(&chafa_symbol_map_unref) symbol_map_unref;
    decltype(&chafa_canvas_new) canvas_new;
    decltype(&chafa_canvas_draw_all_pixels) draw_all_pixels;
    decltype(&chafa_canvas_print) print;
    decltype(&chafa_canvas_unref) canvas_unref;
    decltype(&chafa_term_db_get_default) term_db_get_default;
    decltype(&chafa_term_db_get_fallback_info) term_db_get_fallback_info;
    decltype(&chafa_term_info_unref) term_info_unref;
    gchar* (*string_free)(GString*, gboolean);
};

Chafa chafa;

template <typename F>
bool find(F& function, const char* name)
{
    return find_library_function(chafa.library, function, name);
}

bool chafa_loaded()
{
    if (chafa.tried) return chafa.library.handle != nullptr;
    chafa.tried = true;
    if (!open_shared_library(chafa.library, "libchafa.so.0")) return false;
    bool all = find(chafa.config_new, "chafa_canvas_config_new") &&
               find(chafa.set_geometry, "chafa_canvas_config_set_geometry") &&
               find(chafa.set_cell_geometry, "chafa_canvas_config_set_cell_geometry") &&
               find(chafa.set_canvas_mode, "chafa_canvas_config_set_canvas_mode") &&
               find(chafa.set_pixel_mode, "chafa_canvas_config_set_pixel_mode") &&
               find(chafa.set_symbol_map, "chafa_canvas_config_set_symbol_map") &&
               find(chafa.config_unref, "chafa_canvas_config_unref") &&
               find(chafa.symbol_map_new, "chafa_symbol_map_new") &&
               find(chafa.add_by_tags, "chafa_symbol_map_add_by_tags") &&
               find(chafa.symbol_map_unref, "chafa_symbol_map_unref") &&
               find(chafa.canvas_new, "chafa_canvas_new") &&
               find(chafa.draw_all_pixels, "chafa_canvas_draw_all_pixels") &&
               find(chafa.print, "chafa_canvas_print") && find(chafa.canvas_unref, "chafa_canvas_unref") &&
               find(chafa.term_db_get_default, "chafa_term_db_get_default") &&
               find(chafa.term_db_get_fallback_info, "chafa_term_db_get_fallback_info") &&
               find(chafa.term_info_unref, "chafa_term_info_unref") && find(chafa.string_free, "g_string_free");
    if (!all) close_shared_library(chafa.library);
    return chafa.library.handle != nullptr;
}

// A sixel or kitty picture carries its own colours, whatever the terminal's
// text colours are: the display's DAC colours go out as they are, so that
// palette tuning shows. Half blocks are text, in the text colours.
ChafaCanvasMode canvas_mode()
{
    if (term.pixels != Pixels::blocks) return CHAFA_CANVAS_MODE_TRUECOLOR;
    switch (term.colours) {
    case TerminalColours::direct: return CHAFA_CANVAS_MODE_TRUECOLOR;
    case TerminalColours::indexed256: return CHAFA_CANVAS_MODE_INDEXED_256;
    case TerminalColours::indexed16: break;
    }
    return CHAFA_CANVAS_MODE_INDEXED_16;
}

// Draws `image` as a 4:3 picture in the top `rows` rows of the terminal.
void draw_picture(const RgbImage& image, int rows)
{
    // A sixel picture leaves the cursor on the row below it: one that ends
    // on the last row would scroll the screen up a row.
    if (term.pixels == Pixels::sixel && rows == term.rows && rows > 1) --rows;
    term.box = terminal_picture_box(rows, term.columns, term.cell_width, term.cell_height);
    term.out += "\x1b[0m\x1b[?25l\x1b[2J";
    terminal_paint_surround({}, term.rows, term.columns, term.colours, term.out);
    if (term.pixels == Pixels::kitty) term.out += "\x1b_Ga=d\x1b\\";
    if (image.width <= 0 || image.height <= 0) return;
    if (!chafa_loaded()) {
        terminal_move(term.box.row + term.box.rows / 2, 0, term.out);
        term.out += "The picture needs libchafa (Debian's libchafa0), which cannot be loaded.";
        return;
    }
    ChafaCanvasConfig* config = chafa.config_new();
    chafa.set_geometry(config, term.box.columns, term.box.rows);
    // The cell size the box was worked out with: the terminal's own, or, where
    // it does not say, cells twice as tall as wide, so that a sixel or kitty
    // picture is the box's size in the terminal's cells.
    if (term.cell_width > 0 && term.cell_height > 0) chafa.set_cell_geometry(config, term.cell_width, term.cell_height);
    else chafa.set_cell_geometry(config, ASSUMED_CELL_W, ASSUMED_CELL_H);
    chafa.set_canvas_mode(config, canvas_mode());
    chafa.set_pixel_mode(config, term.pixels == Pixels::kitty   ? CHAFA_PIXEL_MODE_KITTY
                                 : term.pixels == Pixels::sixel ? CHAFA_PIXEL_MODE_SIXELS
                                                                : CHAFA_PIXEL_MODE_SYMBOLS);
    ChafaSymbolMap* symbols = chafa.symbol_map_new();
    chafa.add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
    chafa.set_symbol_map(config, symbols);
    ChafaCanvas* canvas = chafa.canvas_new(config);
    chafa.draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, image.rgb.data(), image.width, image.height, image.width * 3);
    ChafaTermInfo* info = chafa.term_db_get_fallback_info(chafa.term_db_get_default());
    GString* printed = chafa.print(canvas, info);
    const std::string_view text(printed->str, printed->len);
    if (term.pixels == Pixels::blocks) {
        // One row of cells a line: each goes to its place in the box.
        size_t start = 0;
        for (int row = 0; row < term.box.rows && start <= text.size(); ++row) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            terminal_move(term.box.row + row, term.box.column, term.out);
            term.out.append(text.substr(start, end - start));
            term.out += "\x1b[0m";
            start = end + 1;
        }
    } else {
        terminal_move(term.box.row, term.box.column, term.out);
        term.out.append(text);
    }
    chafa.string_free(printed, TRUE);
    chafa.term_info_unref(info);
    chafa.canvas_unref(canvas);
    chafa.symbol_map_unref(symbols);
    chafa.config_unref(config);
}

// The picture when it has changed: true when it was drawn.
bool show_picture(const RgbImage& image, int rows, uint64_t tag)
{
    if (term.showing != Showing::picture) forget_picture(term.shown_picture);
    if (!picture_changed(term.shown_picture, image, tag)) return false;
    draw_picture(image, rows);
    term.showing = Showing::picture;
    return true;
}

// Pictures are rendered and encoded at most every PICTURE_MS.
bool picture_due()
{
    const uint64_t now = now_ms();
    if (term.showing == Showing::picture && now - term.picture_at_ms < PICTURE_MS) return false;
    term.picture_at_ms = now;
    return true;
}

// The board's monitor: the video lines of its frame buffer, with its
// caption below, which says how to get back.
void show_board_monitor()
{
    const std::string back = std::string(MONITOR_KEY_NAME) + ": back to the PC's monitor";
    if (!vision16_present()) {
        if (term.showing == Showing::message) return;
        std::vector<std::string> lines = board_panel_caption(back);
        lines.insert(lines.begin(), {"This PC has no VISION 16 board (PAVO_BOARD=absent).", ""});
        terminal_draw_message(term.columns, term.rows, lines, term.out);
        term.showing = Showing::message;
        return;
    }
    if (!picture_due()) return;
    const BoardPanel panel = board_panel(back);
    const int caption_rows = int(panel.caption.size());
    std::string caption_text;
    for (const std::string& line : panel.caption) caption_text += line + '\n';
    if (show_picture(panel.picture, term.rows - caption_rows, std::hash<std::string>{}(caption_text) | 1)) {
        for (int i = 0; i < caption_rows; ++i) {
            // A long source (a video file's name) is cut at the terminal's edge.
            std::string line = panel.caption[size_t(i)] + " ";
            if (int(line.size()) > term.columns) line.resize(size_t(std::max(term.columns, 0)));
            terminal_move(term.rows - caption_rows + i, 0, term.out);
            term.out += "\x1b[0;7m" + line + "\x1b[0m";
        }
    }
}

// The terminal window's title (OSC 2) names the keys of what is on view.
void update_title()
{
    std::string title = screen_title();
    if (title == term.title) return;
    term.out += "\x1b]2;" + title + "\x07";
    term.title = std::move(title);
}

void refresh(bool about_to_wait)
{
    const uint64_t now = now_ms();
    if (!about_to_wait && now - term.refreshed_at_ms < REFRESH_MS) return;
    term.refreshed_at_ms = now;
    update_title();
    if (resized) {
        resized = 0;
        read_size();
        term.showing = Showing::nothing;
    }
    if (term.columns < SCREEN_COLUMNS || term.rows < SCREEN_ROWS) {
        if (!term.resize_asked) {
            // xterm's window size request (in characters): xterm opens at
            // 80 x 24 by default, one row short of the PC's screen.
            term.out += "\x1b[8;" + std::to_string(std::max(term.rows, SCREEN_ROWS)) + ";" +
                        std::to_string(std::max(term.columns, SCREEN_COLUMNS)) + "t";
            term.resize_asked = true;
        }
        if (term.showing != Showing::message) {
            terminal_draw_message(term.columns, term.rows,
                                  {"PAVO needs a terminal of at least 80 x 25.",
                                   "This one is " + std::to_string(term.columns) + " x " + std::to_string(term.rows) + ":",
                                   "make it larger and the screen comes back."},
                                  term.out);
            term.showing = Showing::message;
        }
    } else if (term.board_monitor) {
        show_board_monitor();
    } else {
        TerminalTextFrame frame;
        if (terminal_text_frame(frame)) {
            // Centred in a larger terminal, black around it, as a picture is.
            const TerminalBox box{(term.rows - frame.rows) / 2, (term.columns - frame.columns) / 2, frame.rows,
                                  frame.columns};
            const bool whole = term.showing != Showing::text || box.row != term.text_box.row ||
                               box.column != term.text_box.column || box.rows != term.text_box.rows ||
                               box.columns != term.text_box.columns;
            terminal_draw_text(whole ? nullptr : &term.shown, frame, term.colours, term.out, box.row, box.column);
            if (whole) {
                terminal_paint_surround(box, term.rows, term.columns, term.colours, term.out);
                terminal_place_cursor(frame, term.out, box.row, box.column);
            }
            term.text_box = box;
            term.shown = std::move(frame);
            term.showing = Showing::text;
        } else if (picture_due()) {
            RgbImage image = render_display();
            draw_pointer_overlay(image, std::max(1, image.height / 240));
            show_picture(image, term.rows, 0);
        }
    }
    flush();
}

// --- input ---------------------------------------------------------------------------

// A terminal cell to the pointer grid: the text screen at the top left, a
// picture's box scaled to the grid.
void deliver_mouse(const TerminalInput& in)
{
    if (term.board_monitor) return;
    TerminalBox box = term.box;
    if (term.showing == Showing::text) box = term.text_box;
    else if (term.showing != Showing::picture) return;
    const MouseState mouse = mouse_state();
    int x = 0, y = 0;
    terminal_pointer_of_cell(in.column, in.row, box, mouse.grid_width, mouse.grid_height, x, y);
    mouse_host_move(x, y);
    if (in.action != TerminalMouseAction::motion && (in.button == 0 || in.button == 2))
        mouse_host_button(in.button == 0 ? MOUSE_LEFT : MOUSE_RIGHT, in.action == TerminalMouseAction::press);
}

void deliver(const TerminalInput& in)
{
    switch (in.kind) {
    case TerminalInputKind::key: keyboard_type(in.key); break;
    case TerminalInputKind::monitor_key:
        term.board_monitor = !term.board_monitor;
        term.showing = Showing::nothing;
        break;
    case TerminalInputKind::mouse: deliver_mouse(in); break;
    case TerminalInputKind::reply:
    case TerminalInputKind::ignored:
    case TerminalInputKind::incomplete: break;
    }
}

// Reads what the terminal has sent, waiting up to `wait_ms` for it (less
// while a lone ESC waits to be told from a sequence).
void read_input(int wait_ms)
{
    const uint64_t now = now_ms();
    if (wait_ms <= 0 && term.input.empty() && now - term.polled_at_ms < INPUT_POLL_MS) return;
    term.polled_at_ms = now;
    if (!term.input.empty()) {
        const uint64_t waited = now - term.input_since_ms;
        const int left = waited >= uint64_t(ESC_TIMEOUT_MS) ? 0 : int(ESC_TIMEOUT_MS - waited);
        if (left < wait_ms) wait_ms = left;
    }
    pollfd p{term.fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms < 0 ? 0 : wait_ms) > 0) {
        if (p.revents & POLLIN) {
            char buffer[4096];
            ssize_t n = ::read(term.fd, buffer, sizeof buffer);
            if (n > 0) {
                if (term.input.empty()) term.input_since_ms = now_ms();
                // What a program that reads no keys leaves unread is dropped past a limit.
                if (term.input.size() < KEPT_INPUT_LIMIT) term.input.append(buffer, size_t(n));
            } else if ((n == 0 && (p.revents & POLLHUP)) || (n < 0 && errno == EIO)) {
                term.hung_up = true;
            }
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            term.hung_up = true;
        }
    }
    while (!term.input.empty()) {
        // Keys wait here while the type-ahead buffer is full (it holds
        // 15), so that a paste reaches the program whole.
        if (keyboard_buffered() >= KEY_BUFFER_WORDS - 1) break;
        const bool timed_out = term.hung_up || now_ms() - term.input_since_ms >= uint64_t(ESC_TIMEOUT_MS);
        const TerminalInput in = terminal_decode(term.input, timed_out);
        if (in.kind == TerminalInputKind::incomplete || in.length == 0) break;
        term.input.erase(0, in.length);
        term.input_since_ms = now_ms();
        deliver(in);
    }
}

// Which pictures the terminal can show, from its answers to GRAPHICS_QUERY.
// Input a person types meanwhile is kept.
void ask_graphics()
{
    term.out += GRAPHICS_QUERY;
    flush();
    bool kitty = false, sixel = false, answered = false;
    const uint64_t until = now_ms() + QUERY_WAIT_MS;
    std::string kept;
    while (!answered) {
        const uint64_t now = now_ms();
        if (now >= until) break;
        pollfd p{term.fd, POLLIN, 0};
        if (poll(&p, 1, int(until - now)) <= 0 || !(p.revents & POLLIN)) break;
        char buffer[1024];
        ssize_t n = ::read(term.fd, buffer, sizeof buffer);
        if (n <= 0) break;
        term.input.append(buffer, size_t(n));
        while (!term.input.empty()) {
            const TerminalInput in = terminal_decode(term.input, false);
            if (in.kind == TerminalInputKind::incomplete) break;
            if (in.kind == TerminalInputKind::reply) {
                if (in.reply.rfind("_Gi=31;OK", 0) == 0) kitty = true;
                if (in.reply[0] == '?' && in.reply.back() == 'c') {
                    answered = true;
                    std::string parameters = in.reply;   // "?62;4;22c"
                    parameters.front() = ';';
                    parameters.back() = ';';
                    sixel = parameters.find(";4;") != std::string::npos;
                }
            } else {
                kept.append(term.input, 0, in.length);
            }
            term.input.erase(0, in.length);
        }
    }
    term.input = kept + term.input;
    term.input_since_ms = now_ms();
    term.pixels = kitty ? Pixels::kitty : sixel ? Pixels::sixel : Pixels::blocks;
}

// --- the hooks: standard output and the DOS shell ---------------------------------------

// The screen shows what the program prints; a batch run's text is also kept
// and written to the standard output once the screen is closed, so that its
// messages stay in the terminal's history. An interactive run's progress
// dots were for the screen only, as on the PC, whose exit clears them.
void keep_stdout_text(const char* text, size_t length)
{
    if (!machine_config().command_line_tool) return;
    if (term.kept_text.size() + length <= KEPT_TEXT_LIMIT) term.kept_text.append(text, length);
}

void release_for_shell(bool release)
{
    if (term.fd < 0) return;
    if (release) {
        leave_modes();
    } else {
        set_modes();
        read_size();
        term.input.clear();
    }
}

// --- the front end -----------------------------------------------------------------------

void hold_stderr()
{
    if (!isatty(STDERR_FILENO)) return;
    // Both close-on-exec: a shell started from the control screen gets the
    // terminal on 0, 1 and 2 and nothing else of the run's.
    term.held_errors = std::tmpfile();
    if (!term.held_errors) return;
    ::fcntl(fileno(term.held_errors), F_SETFD, FD_CLOEXEC);
    std::fflush(stderr);
    term.real_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (term.real_stderr < 0 || dup2(fileno(term.held_errors), STDERR_FILENO) < 0) {
        if (term.real_stderr >= 0) ::close(term.real_stderr);
        term.real_stderr = -1;
        std::fclose(term.held_errors);
        term.held_errors = nullptr;
    }
}

void release_stderr()
{
    if (term.real_stderr < 0) return;
    std::fflush(stderr);
    dup2(term.real_stderr, STDERR_FILENO);
    ::close(term.real_stderr);
    term.real_stderr = -1;
    std::rewind(term.held_errors);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, term.held_errors)) > 0) write_all(STDERR_FILENO, buffer, n);
    std::fclose(term.held_errors);
    term.held_errors = nullptr;
}

void open()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw MachineFault(std::string("PAVO_DISPLAY=terminal needs a terminal, and this run has none (/dev/tty: ") +
                           std::strerror(errno) + ")");
    term = Terminal{};
    term.fd = fd;
    if (tcgetattr(fd, &term.saved) != 0) {
        ::close(fd);
        term.fd = -1;
        throw MachineFault("PAVO_DISPLAY=terminal: /dev/tty is not a terminal");
    }
    signal_fd = fd;
    signal_saved = term.saved;
    term.colours = terminal_colours_from_env(std::getenv("COLORTERM"), std::getenv("TERM"));
    read_size();
    install_signal_handlers();
    set_modes();
    ask_graphics();
    hold_stderr();
    dos_set_stdout_hook(keep_stdout_text);
    dos_set_terminal_hook(release_for_shell);
    refresh(true);
}

void close()
{
    if (term.fd < 0) return;
    // The last text screen, as the person saw it before the terminal is given back.
    if (term.modes_set && term.showing == Showing::text) refresh(true);
    leave_modes();
    remove_signal_handlers();
    ::close(term.fd);
    term.fd = -1;
    signal_fd = -1;
    if (!term.kept_text.empty()) {
        // Whatever follows (the shell's prompt) starts on a line of its own.
        if (term.kept_text.back() != '\n') term.kept_text += '\n';
        std::fflush(stdout);
        write_all(STDOUT_FILENO, term.kept_text.data(), term.kept_text.size());
    }
    release_stderr();
    term = Terminal{};
}

void service(int wait_ms)
{
    if (term.fd < 0) return;
    if (resumed) {
        resumed = 0;
        term.modes_set = false;
        set_modes();
        read_size();
    }
    if (!term.modes_set) return;
    refresh(wait_ms > 0);
    read_input(wait_ms);
}

bool has_input() { return term.fd >= 0 && !term.hung_up; }

// Any tone rings the terminal's bell; its length is the speaker's to keep.
void play_tone(unsigned hertz, unsigned)
{
    if (term.fd < 0 || hertz == 0) return;
    term.out += '\a';
    flush();
}

const FrontEnd TERMINAL{"terminal", open, close, service, has_input, play_tone};

PAVO_FRONTEND(TERMINAL);

}  // namespace
