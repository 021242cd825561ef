// The window front end on a virtual X server: host keys, text and mouse
// reach the machine, closing the window is the program's exit, and the
// board's monitor shows the frame as it is during a grab, outlines included.
// Skipped, with a message, where Xvfb is not installed.
#include "machine_fixture.h"
#include "pavo_process.h"
#include "test_pictures.h"

#include "board/card_check.h"
#include "screen/grab.h"
#include "core/settings.h"
#include "platform/bios.h"
#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vision16.h"
#include "platform/window_frontend.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

struct WindowTest : ::testing::Test {
    MachineConfig config;
    std::filesystem::path dir;

    void SetUp() override
    {
        if (!pavo_test::use_virtual_x_display()) GTEST_SKIP() << pavo_test::virtual_x_display_missing();
        char pattern[] = "/tmp/pavo-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        config.display = "window";
        config.start_directory = dir.string();
    }
    void TearDown() override
    {
        fresh_machine();   // closes the window
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    // Where the window puts the PC's picture and the board's frame on this screen.
    WindowLayout layout() const { return window_layout(choose_pc_height(1920, 1080 - 40, true), true); }

    static void push(SDL_Event e)
    {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // The front end looks at the host's input every few milliseconds.
    static void let_the_window_look()
    {
        SDL_Delay(10);
        input_poll();
    }
};

uint16_t read_key()
{
    Regs r;
    r.ah = 0x00;
    int86(0x16, r);
    return r.ax;
}

RgbImage screenshot()
{
    RgbImage image;
    std::string error;
    EXPECT_TRUE(window_screenshot(image, error)) << error;
    return image;
}

// The board's panel of a screenshot against the frame's video lines.
void expect_board_panel_shows_frame(const RgbImage& shot, const WindowLayout& l)
{
    ASSERT_GE(shot.width, l.board.x + BOARD_PANEL_W);
    const std::vector<uint8_t> frame = vision16_frame_rgb();
    int wrong = 0;
    for (int y = 0; y < VISION16_VIDEO_LINES; ++y)
        for (int x = 0; x < VISION16_COLUMNS; ++x)
            wrong += std::memcmp(shot.pixel(l.board.x + x, y),
                                 &frame[(size_t(VISION16_VIDEO_FIRST_LINE + y) * VISION16_COLUMNS + x) * 3], 3) != 0;
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST_F(WindowTest, HostKeysTextAndMouseReachTheMachine)
{
    fresh_machine(config);
    win_set_text_mode(3);
    Regs r;
    int86(0x33, r);   // the mouse driver's reset: the 640 x 200 grid of the text mode

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F1;
    push(key);
    key.key.keysym.sym = SDLK_LEFT;
    key.key.keysym.mod = KMOD_LCTRL;
    push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "R\xC3\xA9");   // "Ré"
    push(text);
    let_the_window_look();
    EXPECT_EQ(read_key(), 0x3B00);
    EXPECT_EQ(read_key(), 0x7300);
    EXPECT_EQ(read_key(), 0x1352);
    EXPECT_EQ(read_key(), 0x0082);
    EXPECT_EQ(keyboard_buffered(), 0);

    // The middle of the text screen's picture is the middle of the pointer grid.
    const WindowLayout l = layout();
    const MonitorFit fit = fit_to_monitor(720, 400, l.pc.w, l.pc.h);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = l.pc.x + fit.picture.x + fit.picture.w / 2;
    button.button.y = l.pc.y + fit.picture.y + fit.picture.h / 2;
    push(button);
    let_the_window_look();
    MouseState m = mouse_state();
    EXPECT_EQ(m.x, 320);
    EXPECT_EQ(m.y, 96);   // in whole cells of 8 in text modes
    EXPECT_TRUE(m.left);

    // Outside the picture the pointer stays at the grid's edge.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 0;
    motion.motion.y = 0;
    push(motion);
    let_the_window_look();
    m = mouse_state();
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
}

namespace {
int exits = 0;
uint16_t key_on_the_way_out = 0;
// An exit that asks for a key on its way: nobody is there to press one.
void count_exit()
{
    ++exits;
    key_on_the_way_out = read_key();
}
}  // namespace

TEST_F(WindowTest, ClosingTheWindowEndsTheRunThroughTheProgramsExit)
{
    fresh_machine(config);
    exits = 0;
    dos_set_program_exit(count_exit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    SDL_Delay(10);
    EXPECT_EQ(exit_status_of(input_poll), 0) << "the run went on after the window was closed";
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(key_on_the_way_out, KEY_ESC);
    EXPECT_FALSE(frontend().has_input());
}

TEST_F(WindowTest, AConvertedPictureOnViewIsNotLostToAClose)
{
    fresh_machine(config);
    exits = 0;
    dos_set_program_exit(count_exit);
    bios_set_video_mode(0x13);   // a picture on view, not yet saved
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    let_the_window_look();
    EXPECT_EQ(exits, 0) << "the first close is held back";
    SDL_Window* shown = SDL_GetKeyboardFocus();
    if (!shown)
        for (Uint32 id = 1; id < 1000; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) shown = w;
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(std::string(SDL_GetWindowTitle(shown)).find("S saves it"), std::string::npos) << SDL_GetWindowTitle(shown);

    // With Alt held (Alt-F4 taken by the desktop) it is the picture's own key.
    SDL_SetModState(KMOD_LALT);
    push(quit);
    let_the_window_look();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(read_key(), 0x6B00) << "Alt-F4: saturation to its maximum";

    // A second close soon after is meant.
    push(quit);
    SDL_Delay(10);
    EXPECT_EQ(exit_status_of(input_poll), 0) << "the second close was not taken";
    EXPECT_EQ(exits, 1);
}

TEST_F(WindowTest, TheBoardsMonitorShowsLiveVideoDuringAGrabAndTheOutlines)
{
    const std::filesystem::path shot = dir / "during.png";
    std::ofstream(dir / "grab.scr") << "wait 10\ndump window " << shot.string() << "\ndump board "
                                    << (dir / "board.ppm").string() << "\nwait 5\nkey Ins\n";
    config.script = (dir / "grab.scr").string();
    config.mouse_present = false;
    fresh_machine(config);
    win_set_text_mode(3);
    ASSERT_EQ(card_check(), 1);
    grab();

    // During the live video: the window's board panel is the frame the board dump took at that moment.
    ASSERT_TRUE(std::filesystem::exists(shot));
    const PpmPicture dump = read_ppm(dir / "board.ppm");
    const int w = dump.width;
    const std::vector<uint8_t>& board = dump.rgb;
    ASSERT_EQ(w, VISION16_COLUMNS);
    RgbImage during;
    ASSERT_TRUE(read_png_file(shot, during));
    const WindowLayout l = layout();
    ASSERT_EQ(during.width, l.width);
    int wrong = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < VISION16_VIDEO_LINES; ++y)
        for (int x = 0; x < VISION16_COLUMNS; ++x) {
            const uint8_t* p = during.pixel(l.board.x + x, y);
            const uint8_t* b = &board[(size_t(VISION16_VIDEO_FIRST_LINE + y) * w + x) * 3];
            if (std::memcmp(p, b, 3) != 0) ++wrong;
            colours.insert(uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(colours.size(), 8u);   // the test signal's bars and its grey ramp

    keep_for_a_person(shot, "board_monitor_during_grab.png");

    // After the grab the frame is held; an outline inverts its edges on the board and on its monitor.
    const RgbImage before = screenshot();
    expect_board_panel_shows_frame(before, l);
    draw_outline(spot_outline, 100, 50, 300, 200);
    const RgbImage after = screenshot();
    expect_board_panel_shows_frame(after, l);
    int changed = 0;
    for (int y = 0; y < BOARD_PANEL_H; ++y)
        for (int x = 0; x < BOARD_PANEL_W; ++x)
            changed += std::memcmp(before.pixel(l.board.x + x, y), after.pixel(l.board.x + x, y), 3) != 0;
    // The four edges of a 201 x 151 rectangle, less what falls outside the video lines.
    EXPECT_GT(changed, 400);
    EXPECT_LT(changed, 2 * (201 + 151));
}

// A video file on the board's monitor during a grab: the panel is the
// board's frame (a 16:9 clip, with its black bands), the caption names the
// clip and where it is. Skipped, with a message, without the ffmpeg command.
TEST_F(WindowTest, TheBoardsMonitorPlaysAVideoFileDuringAGrab)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg command is not installed";
    const std::filesystem::path clip = dir / "wide.mp4";
    ASSERT_EQ(std::system(("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25:duration=6 -c:v libx264 "
                           "-pix_fmt yuv420p '" + clip.string() + "'").c_str()),
              0);
    const std::filesystem::path shot = dir / "playing.png";
    std::ofstream(dir / "grab.scr") << "wait 40\ndump window " << shot.string() << "\ndump board "
                                    << (dir / "board.ppm").string() << "\nwait 5\nkey Ins\n";
    config.script = (dir / "grab.scr").string();
    config.mouse_present = false;
    config.video_source = clip.string();
    fresh_machine(config);
    win_set_text_mode(3);
    ASSERT_EQ(card_check(), 1);
    grab();

    RgbImage during;
    ASSERT_TRUE(read_png_file(shot, during));
    const PpmPicture dump = read_ppm(dir / "board.ppm");
    const int w = dump.width;
    const std::vector<uint8_t>& board = dump.rgb;
    const WindowLayout l = layout();
    int wrong = 0, black_band = 0;
    for (int y = 0; y < VISION16_VIDEO_LINES; ++y)
        for (int x = 0; x < VISION16_COLUMNS; ++x) {
            const uint8_t* p = during.pixel(l.board.x + x, y);
            wrong += std::memcmp(p, &board[(size_t(VISION16_VIDEO_FIRST_LINE + y) * w + x) * 3], 3) != 0;
            if (y < 50 && p[0] == 0 && p[1] == 0 && p[2] == 0) ++black_band;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(black_band, 50 * VISION16_COLUMNS);   // letterboxed: the top rows are black
    // The caption's second line holds the clip's name: its cells are lit.
    int lit = 0;
    for (int y = l.caption.y + 8 + 16; y < l.caption.y + 8 + 32; ++y)
        for (int x = l.caption.x + 8; x < l.caption.x + 8 + 8 * 8; ++x) lit += during.pixel(x, y)[0] != 0;
    EXPECT_GT(lit, 40);
    EXPECT_EQ(vision16_source_caption().rfind("wide.mp4 0:0", 0), 0u) << vision16_source_caption();
    keep_for_a_person(shot, "board_monitor_playing_video.png");
}

TEST_F(WindowTest, F11SavesTheWindowAndF12ShowsOrHidesTheBoardsMonitor)
{
    fresh_machine(config);
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    push(key);
    push(key);
    let_the_window_look();
    std::filesystem::current_path(was);
    RgbImage first, second;
    ASSERT_TRUE(read_png_file(dir / "pavo001.png", first));
    ASSERT_TRUE(read_png_file(dir / "pavo002.png", second));   // the next free name
    const WindowLayout both = layout();
    EXPECT_EQ(first.width, both.width);
    EXPECT_EQ(first.height, both.height);
    EXPECT_EQ(keyboard_buffered(), 0);   // the program never sees the window's own keys

    key.key.keysym.sym = SDLK_F12;
    push(key);
    let_the_window_look();
    const WindowLayout alone = window_layout(choose_pc_height(1920, 1080 - 40, true), false);
    RgbImage shot = screenshot();
    EXPECT_EQ(shot.width, alone.width);
    EXPECT_EQ(shot.height, alone.height);
    push(key);
    let_the_window_look();
    shot = screenshot();
    EXPECT_EQ(shot.width, both.width);
    EXPECT_EQ(keyboard_buffered(), 0);
}

TEST(WindowWithoutWindowSystem, TheRunIsRefusedWithAMessageInsteadOfAnInvisibleWindow)
{
    // SDL would fall back on its offscreen driver, which shows nothing.
    std::map<std::string, std::string> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name)) saved[name] = v;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    MachineConfig config;
    config.display = "window";
    try {
        fresh_machine(config);
        ADD_FAILURE() << "a window was opened without a window system";
    } catch (const MachineFault& e) {
        EXPECT_NE(std::string(e.what()).find("no window system"), std::string::npos) << e.what();
        EXPECT_EQ(e.status, 2) << "a PAVO_DISPLAY that cannot be had is a refused setting";
    }
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    fresh_machine();
}

namespace {

// The window the front end opened (the newest of this process's).
SDL_Window* pavo_window()
{
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
    return found;
}

// The share of `rect` of a screenshot that is the colour `rgb`.
double share_of(const RgbImage& shot, const PanelRect& rect, std::array<uint8_t, 3> rgb)
{
    long same = 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y)
        for (int x = rect.x; x < rect.x + rect.w; ++x) same += std::memcmp(shot.pixel(x, y), rgb.data(), 3) == 0;
    return rect.w > 0 && rect.h > 0 ? double(same) / (double(rect.w) * rect.h) : 0;
}

void expect_pc_fills(const RgbImage& shot, const WindowLayout& l)
{
    ASSERT_EQ(shot.width, l.width);
    ASSERT_EQ(shot.height, l.height);
    // The text screen cleared to white on blue: the whole 4:3 panel is blue, the rest black.
    EXPECT_GT(share_of(shot, l.pc, {0, 0, 170}), 0.99);
    EXPECT_EQ(std::memcmp(shot.pixel(l.pc.x + l.pc.w - 1, l.pc.y + l.pc.h - 1), "\0\0\xAA", 3), 0);
    if (l.pc.x > 0) { EXPECT_EQ(share_of(shot, {0, 0, l.pc.x, l.height}, {0, 0, 0}), 1.0); }
}

}  // namespace

TEST_F(WindowTest, TheWindowCanBeResizedMadeTheWholeScreenAndF12GivesThePcTheWholeWidth)
{
    // Xvfb has no window manager to give a window the whole screen, so an
    // OpenGL drawing area keeps the window's size before; SDL's software
    // renderer draws what the window is asked to show, which is what this
    // test looks at.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    fresh_machine(config);
    unsetenv("SDL_RENDER_DRIVER");
    win_set_text_mode(3);
    win_clear(WHITE, BLUE);
    SDL_Window* window = pavo_window();
    ASSERT_NE(window, nullptr);
    auto settle = [] {
        for (int i = 0; i < 20; ++i) let_the_window_look();
    };

    // F12 hides the board's monitor: the window, as PAVO sized it, becomes
    // the PC's alone, the panel as wide as the window.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F12;
    push(key);
    settle();
    RgbImage shot = screenshot();
    const WindowLayout alone = window_layout(choose_pc_height(1920, 1080 - 40, false), false);
    expect_pc_fills(shot, alone);
    EXPECT_EQ(alone.pc.w, alone.width);
    keep_for_a_person_image(shot, "f12_board_hidden.png");

    // Resized by the person: the panel follows, still 4:3.
    SDL_SetWindowSize(window, 1400, 1050);
    settle();
    shot = screenshot();
    expect_pc_fills(shot, layout_in_window(1400, 1050, false));
    EXPECT_EQ(layout_in_window(1400, 1050, false).pc.w, 1400);
    keep_for_a_person_image(shot, "resized_1400x1050.png");
    // F12 again in a window the person sized: the board's panel comes back
    // beside the PC's within the same size.
    push(key);
    settle();
    shot = screenshot();
    keep_for_a_person_image(shot, "resized_with_board.png");
    expect_pc_fills(shot, layout_in_window(1400, 1050, true));

    // Alt-Enter: the whole screen, the board's panel at its right edge; and back.
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    push(key);
    settle();
    shot = screenshot();
    expect_pc_fills(shot, layout_in_window(1920, 1080, true));
    keep_for_a_person_image(shot, "fullscreen.png");
    push(key);
    settle();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(keyboard_buffered(), 0) << "the window's own keys never reach the program";
}
