// The window's parts that need no window: how each monitor picture fills the
// 4:3 panel, the window's layout, and the speaker's square wave.
#include "platform/window_frontend.h"

#include "machine_fixture.h"
#include "platform/dos_exit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(WindowMonitor, EveryPictureFillsTheLargestFourByThreeRectangleOfItsPanel)
{
    struct FitCase {
        const char* what;
        int width, height, panel_w, panel_h;
        PanelRect picture;
    };
    const FitCase cases[] = {
        {"VGA 640 x 480", 640, 480, 1280, 960, {0, 0, 1280, 960}},
        {"Super VGA 800 x 600", 800, 600, 960, 720, {0, 0, 960, 720}},
        {"CGA and EGA 320 x 200", 320, 200, 960, 720, {0, 0, 960, 720}},
        {"text 720 x 400", 720, 400, 960, 720, {0, 0, 960, 720}},
        {"Hercules 720 x 348", 720, 348, 640, 480, {0, 0, 640, 480}},
        {"800 x 600 in 640 x 480", 800, 600, 640, 480, {0, 0, 640, 480}},
        {"a wide panel: black left and right", 640, 480, 1600, 900, {200, 0, 1200, 900}},
        {"a tall panel: black above and below", 640, 480, 800, 900, {0, 150, 800, 600}},
        {"nothing to show", 0, 0, 1280, 960, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MonitorFit f = fit_to_monitor(c.width, c.height, c.panel_w, c.panel_h);
        EXPECT_EQ(f.picture.x, c.picture.x);
        EXPECT_EQ(f.picture.y, c.picture.y);
        EXPECT_EQ(f.picture.w, c.picture.w);
        EXPECT_EQ(f.picture.h, c.picture.h);
    }
}

namespace {

// A row of `width` dots alternating between two greys, `block` dots each.
RgbImage stripes(int width, int height, int block)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memset(&image.rgb[(size_t(y) * width + x) * 3], ((x / block + y / block) % 2) ? 200 : 40, 3);
    return image;
}

int blended_columns(const RgbImage& image, int y)
{
    int blended = 0;
    for (int x = 0; x < image.width; ++x) blended += image.pixel(x, y)[0] != 200 && image.pixel(x, y)[0] != 40;
    return blended;
}

}  // namespace

TEST(WindowMonitor, SharpScalingKeepsWholePixelsWithOneBlendedDotAtAnEdge)
{
    struct TapCase {
        const char* what;
        int source, result;
        std::vector<SharpTap> taps;
    };
    const TapCase cases[] = {
        {"twice: whole pixels, no blend", 2, 4, {{0, 0}, {0, 0}, {1, 0}, {1, 0}}},
        {"one and a half: the middle dot half and half", 2, 3, {{0, 0}, {0, 128}, {1, 0}}},
        {"the same size", 3, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {"halved: the two under the centre, evenly", 4, 2, {{0, 128}, {2, 128}}},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SharpTap> taps = sharp_taps(c.source, c.result);
        ASSERT_EQ(taps.size(), c.taps.size());
        for (size_t i = 0; i < taps.size(); ++i) {
            EXPECT_EQ(taps[i].first, c.taps[i].first) << i;
            EXPECT_EQ(taps[i].next, c.taps[i].next) << i;
        }
    }

    // 320 x 200 at 3 x 3.6 (a 960 x 720 panel): every stripe of one dot is 3
    // whole dots across; down, at most one dot of each source row is a blend.
    const RgbImage cga = stripes(320, 200, 1);
    const RgbImage big = sharp_scale(cga, 960, 720);
    ASSERT_EQ(big.width, 960);
    ASSERT_EQ(big.height, 720);
    EXPECT_EQ(blended_columns(big, 1), 0);
    int blended_rows = 0;
    for (int y = 0; y < 720; ++y) blended_rows += big.pixel(0, y)[0] != 200 && big.pixel(0, y)[0] != 40;
    EXPECT_LE(blended_rows, 200);
    EXPECT_GE(blended_rows, 100) << "3.6 rows a row: a blended row at most every other";
    // 640 x 480 at 1.5: a blended dot between two, never a blur across all.
    const RgbImage vga = sharp_scale(stripes(640, 480, 1), 960, 720);
    EXPECT_EQ(blended_columns(vga, 0), 320);
    EXPECT_EQ(vga.pixel(0, 0)[0], 40);
    EXPECT_EQ(vga.pixel(1, 0)[0], 120) << "half and half";
    EXPECT_EQ(vga.pixel(2, 0)[0], 200);
    // The last source column reaches the right edge.
    EXPECT_EQ(sharp_scale(stripes(3, 1, 1), 7, 1).pixel(6, 0)[0], 40);
    EXPECT_TRUE(sharp_scale(RgbImage{}, 5, 5).rgb.size() == 75u) << "nothing to show: black";
}

TEST(WindowMonitor, ThePanelsFollowTheWindowsSizeAndTheWindowFitsTheScreen)
{
    const WindowLayout both = window_layout(960, true);
    EXPECT_EQ(both.width, 1280 + 512);
    EXPECT_EQ(both.height, 960);
    EXPECT_EQ(both.pc.w, 1280);
    EXPECT_EQ(both.pc.h, 960);
    EXPECT_EQ(both.board.x, 1280);
    EXPECT_EQ(both.board.w, 512);
    EXPECT_EQ(both.board.h, 486);
    EXPECT_EQ(both.caption.y, 486);
    EXPECT_EQ(both.caption.h, 960 - 486);
    const WindowLayout small = window_layout(480, true);
    EXPECT_EQ(small.height, 486 + 64);   // the frame and a caption are taller than the panel
    EXPECT_EQ(small.board.w, 512);
    EXPECT_EQ(small.pc.h, 480);
    const WindowLayout alone = window_layout(720, false);
    EXPECT_EQ(alone.width, 960);
    EXPECT_EQ(alone.height, 720);
    EXPECT_EQ(alone.board.w, 0);

    struct SizeCase {
        const char* what;
        int w, h;
        bool board;
        PanelRect pc;
        int board_w;
    };
    const SizeCase sizes[] = {
        {"resized to 1400 x 1050", 1400, 1050, false, {0, 0, 1400, 1050}, 0},
        {"a wide full screen: the PC takes the whole height", 1920, 1080, false, {240, 0, 1440, 1080}, 0},
        {"full screen with the board", 1920, 1080, true, {0, 12, 1408, 1056}, 512},
        {"a narrow window: the board's frame shrinks", 900, 600, true, {0, 112, 500, 375}, 400},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.what);
        const WindowLayout l = layout_in_window(c.w, c.h, c.board);
        EXPECT_EQ(l.pc.x, c.pc.x);
        EXPECT_EQ(l.pc.y, c.pc.y);
        EXPECT_EQ(l.pc.w, c.pc.w);
        EXPECT_EQ(l.pc.h, c.pc.h);
        EXPECT_EQ(l.board.w, c.board_w);
        if (c.board) { EXPECT_EQ(l.board.x + l.board.w, c.w) << "the board's panel at the right edge"; }
    }

    struct ScreenCase {
        int w, h;
        bool board;
        int pc_height;
    };
    const ScreenCase screens[] = {
        {1920, 1040, true, 960}, {1920, 1040, false, 960}, {1600, 860, true, 720},
        {1366, 728, true, 480},  {1366, 728, false, 720},  {800, 560, true, 480},
    };
    for (const ScreenCase& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        EXPECT_EQ(choose_pc_height(s.w, s.h, s.board), s.pc_height);
    }
}

namespace {

// Sign changes of a played stretch, and its samples that are not silence.
struct Played {
    int changes = 0;
    int sounding = 0;
};
Played play(SquareWave& wave, int samples)
{
    std::vector<int16_t> out(size_t(samples), 1);
    // In pieces as the audio device asks, to show the wave goes on across them.
    for (int at = 0; at < samples; at += 512) square_wave_fill(wave, out.data() + at, std::min(512, samples - at));
    Played p;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0) ++p.sounding;
        if (i && out[i] != 0 && out[i - 1] != 0 && (out[i] > 0) != (out[i - 1] > 0)) ++p.changes;
        EXPECT_TRUE(out[i] == 0 || out[i] == AUDIO_AMPLITUDE || out[i] == -AUDIO_AMPLITUDE);
    }
    return p;
}

}  // namespace

TEST(WindowSpeaker, ATonePlaysItsPitchForItsTicksThenSilence)
{
    // The beep's two tones: 400 Hz for 2 ticks, 600 Hz for 4.
    struct ToneCase {
        unsigned hertz, ticks;
    };
    for (const ToneCase& t : {ToneCase{400, 2}, ToneCase{600, 4}, ToneCase{1000, 18}}) {
        SCOPED_TRACE(t.hertz);
        const uint64_t length = tone_samples(t.ticks);
        EXPECT_NEAR(double(length), t.ticks * 65536.0 / PIT_HZ * AUDIO_RATE, 1.0);
        SquareWave wave{t.hertz, length, 0.0};
        const Played p = play(wave, int(length) + 3000);
        EXPECT_EQ(p.sounding, int(length));
        // Two sign changes a period.
        const double seconds = double(length) / AUDIO_RATE;
        EXPECT_NEAR(p.changes, 2 * t.hertz * seconds, 2.0);
        EXPECT_EQ(wave.samples_left, 0u);
    }
    // A pause (0 Hz) and a pitch above half the sample rate take their time in silence.
    for (unsigned hertz : {0u, 30000u}) {
        SquareWave wave{hertz, 1000, 0.0};
        EXPECT_EQ(play(wave, 2000).sounding, 0);
        EXPECT_EQ(wave.samples_left, 0u);
    }
}

namespace {
int exit_routine_calls = 0;
void exit_routine()
{
    ++exit_routine_calls;
    // The program's exit looks at the keyboard on its way and may be asked again.
    dos_program_exit();
}
}  // namespace

TEST_F(MachineTest, TheHostsExitRunsTheProgramsExitOnceAndEndsTheRunCleanly)
{
    exit_routine_calls = 0;
    dos_set_program_exit(exit_routine);
    EXPECT_EQ(exit_status_of(dos_program_exit), 0) << "dos_program_exit returned";
    EXPECT_EQ(exit_routine_calls, 1);

    // A boot forgets the routine: a later run without one still ends.
    dos_set_program_exit(exit_routine);
    fresh_machine();
    EXPECT_THROW(dos_program_exit(), DosExit);
    EXPECT_EQ(exit_routine_calls, 1);
}
