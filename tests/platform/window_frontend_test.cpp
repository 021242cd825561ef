// The window's parts that need no window: how each monitor picture fills the
// 4:3 panel, the window's layout, and the speaker's square wave.
#include "platform/window_frontend.h"

#include "machine_fixture.h"
#include "platform/dos_exit.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WindowMonitor, EveryPictureFillsAFourByThreeMonitorWithWholePixelsAcross)
{
    struct FitCase {
        const char* what;
        int width, height, panel_w, panel_h;
        PanelRect picture;
        int repeat_x, repeat_y;
    };
    const FitCase cases[] = {
        // 4:3 modes at a whole factor: no stretch at all.
        {"VGA 640 x 480", 640, 480, 1280, 960, {0, 0, 1280, 960}, 2, 2},
        {"Super VGA 800 x 600, centred", 800, 600, 1280, 960, {240, 180, 800, 600}, 1, 1},
        {"800 x 600 fills a panel of its size", 800, 600, 800, 600, {0, 0, 800, 600}, 1, 1},
        // Other shapes: whole across, the 4:3 height from rows repeated and
        // then shrunk by less than a row.
        {"CGA and EGA 320 x 200", 320, 200, 1280, 960, {0, 0, 1280, 960}, 4, 5},
        {"EGA 640 x 350", 640, 350, 1280, 960, {0, 0, 1280, 960}, 2, 3},
        {"text 720 x 400", 720, 400, 1280, 960, {280, 210, 720, 540}, 1, 2},
        {"text 40 columns", 360, 400, 1280, 960, {100, 75, 1080, 810}, 3, 3},
        {"Hercules 720 x 348", 720, 348, 960, 720, {120, 90, 720, 540}, 1, 2},
        {"320 x 200 in the smallest panel", 320, 200, 640, 480, {0, 0, 640, 480}, 2, 3},
        // Wider than the panel: shrunk to it, still 4:3.
        {"800 x 600 in 640 x 480", 800, 600, 640, 480, {0, 0, 640, 480}, 1, 1},
        {"nothing to show", 0, 0, 1280, 960, {0, 0, 0, 0}, 1, 1},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MonitorFit f = fit_to_monitor(c.width, c.height, c.panel_w, c.panel_h);
        EXPECT_EQ(f.picture.x, c.picture.x);
        EXPECT_EQ(f.picture.y, c.picture.y);
        EXPECT_EQ(f.picture.w, c.picture.w);
        EXPECT_EQ(f.picture.h, c.picture.h);
        EXPECT_EQ(f.repeat_x, c.repeat_x);
        EXPECT_EQ(f.repeat_y, c.repeat_y);
        if (c.width > 0) {
            // The texture is never shorter than the picture (a shrink, not a blur upwards)
            // and less than one repeat taller.
            EXPECT_GE(c.height * f.repeat_y, f.picture.h);
            EXPECT_LT(c.height * (f.repeat_y - 1), f.picture.h);
        }
    }
}

TEST(WindowMonitor, TheBoardsMonitorStandsBesideThePcsAndTheWindowFitsTheScreen)
{
    const WindowLayout both = window_layout(960, true);
    EXPECT_EQ(both.width, 1280 + 512);
    EXPECT_EQ(both.height, 960);
    EXPECT_EQ(both.board.x, 1280);
    EXPECT_EQ(both.board.w, 512);
    EXPECT_EQ(both.board.h, 486);
    EXPECT_EQ(both.caption.y, 486);
    EXPECT_EQ(both.caption.h, 960 - 486);
    const WindowLayout small = window_layout(480, true);
    EXPECT_EQ(small.height, 486 + 64);   // the frame and a caption are taller than the panel
    const WindowLayout alone = window_layout(720, false);
    EXPECT_EQ(alone.width, 960);
    EXPECT_EQ(alone.height, 720);
    EXPECT_EQ(alone.board.w, 0);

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
    try {
        dos_program_exit();
        FAIL() << "dos_program_exit returned";
    } catch (const DosExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(exit_routine_calls, 1);

    // A boot forgets the routine: a later run without one still ends.
    dos_set_program_exit(exit_routine);
    fresh_machine();
    EXPECT_THROW(dos_program_exit(), DosExit);
    EXPECT_EQ(exit_routine_calls, 1);
}
