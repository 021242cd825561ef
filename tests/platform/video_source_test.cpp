// Video files and cameras as the board's video: a clip made by the ffmpeg
// command is the frame buffer's picture at the right moment, fitted to the
// frame's shape, looping and starting where asked; faults keep the last
// good frame and are said once. Skipped, with a message, without ffmpeg.
#include "machine_fixture.h"

#include "platform/dos_exit.h"
#include "platform/vision16.h"
#include "platform/video_source.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t PORT = VISION16_DEFAULT_PORT;
constexpr int W = VISION16_COLUMNS, H = VISION16_VIDEO_LINES;

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The board's video lines as colour words, top row first.
std::vector<uint16_t> board_picture()
{
    std::vector<uint16_t> words(size_t(W) * H);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column)
            words[size_t(row) * W + column] = vision16_pixel(VISION16_VIDEO_FIRST_LINE + row, column);
    return words;
}

// The board live and the clock just past the end of board frame `frame`:
// the frame buffer then holds the video at frame / 30 seconds.
std::vector<uint16_t> live_frame_at(uint64_t frame)
{
    port_out8(PORT, 0x38 | 2);
    clock_advance_to((frame + 1) * 1'000'000 / 30 + 1000);
    return board_picture();
}

struct VideoSourceTest : ::testing::Test {
    std::filesystem::path dir;
    std::string errors;   // standard error since the first boot
    bool capturing = false;

    void SetUp() override
    {
        if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg command is not installed (tools/setup.sh installs it)";
        char pattern[] = "/tmp/pavo-video-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (capturing) testing::internal::GetCapturedStderr();
        fresh_machine();
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    // A testsrc2 clip (a moving picture with its frame number and time drawn in it).
    std::filesystem::path clip(const std::string& name, const std::string& size, double seconds, int rate = 10,
                               const std::string& codec = "-c:v libx264 -pix_fmt yuv420p -g 5")
    {
        const std::filesystem::path path = dir / name;
        EXPECT_EQ(run("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                      ":duration=" + std::to_string(seconds) + " " + codec + " " + quoted(path)),
                  0);
        return path;
    }

    // Frame `n` of `path` as the ffmpeg command decodes it, scaled to w x h
    // and placed in the middle of the board's 512 x 486 on black, as colour words.
    // `then`: filters after the scaling (a turn of the stored picture, with autorotation off).
    std::vector<uint16_t> ffmpeg_frame(const std::filesystem::path& path, int n, int w, int h, const std::string& then = "")
    {
        const std::filesystem::path raw = dir / "frame.rgb";
        EXPECT_EQ(run("ffmpeg -y -loglevel error " + std::string(then.empty() ? "" : "-noautorotate ") + "-i " + quoted(path) +
                      " -vf 'select=eq(n\\," + std::to_string(n) + "),scale=" + std::to_string(w) + ":" + std::to_string(h) +
                      ":flags=bicubic," + then + "pad=" + std::to_string(W) +
                      ":" + std::to_string(H) + ":(ow-iw)/2:(oh-ih)/2' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + quoted(raw)),
                  0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            words.push_back(uint16_t((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | rgb[i + 2] >> 3));
        return words;
    }

    void boot(const std::filesystem::path& source, uint64_t start_us = 0)
    {
        MachineConfig config;
        config.video_source = source.string();
        config.video_start_us = start_us;
        take_errors();
        fresh_machine(config);
    }
    // What the standard error has said since the first boot.
    std::string take_errors()
    {
        if (capturing) errors += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        capturing = true;
        return errors;
    }
};

// How far two pictures are apart: pixels with any component off by more
// than the 16-bit format's rounding (one step of five bits), and the largest step.
struct Difference {
    int pixels_off = 0;
    int largest = 0;
};
Difference difference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    Difference d;
    if (a.size() != b.size()) return {int(std::max(a.size(), b.size())), 99};
    for (size_t i = 0; i < a.size(); ++i) {
        int worst = 0;
        for (int shift : {10, 5, 0}) worst = std::max(worst, std::abs(int((a[i] >> shift) & 31) - int((b[i] >> shift) & 31)));
        d.largest = std::max(d.largest, worst);
        d.pixels_off += worst > 1;
    }
    return d;
}

// The first and last rows (or columns) of the picture that hold anything but black.
std::pair<int, int> lit_span(const std::vector<uint16_t>& p, bool rows)
{
    int first = rows ? H : W, last = -1;
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column)
            if (p[size_t(row) * W + column]) {
                first = std::min(first, rows ? row : column);
                last = std::max(last, rows ? row : column);
            }
    return {first, last};
}

TEST_F(VideoSourceTest, TheFrameAtABoardMomentIsTheClipsFrameAtThatTimeAndTwoRunsAgree)
{
    const auto path = clip("clip.mp4", "320x240", 4);
    boot(path);
    EXPECT_EQ(vision16_source(), Vision16Source::video);
    // Board frame 46 begins at 1.533 s: the clip's frame 15 (10 a second).
    const std::vector<uint16_t> first = live_frame_at(46);
    const Difference d = difference(first, ffmpeg_frame(path, 15, W, H));
    EXPECT_EQ(d.pixels_off, 0);
    EXPECT_LE(d.largest, 1);
    // Its neighbours differ: the picture moves and the frame number is drawn in it.
    EXPECT_GT(difference(first, ffmpeg_frame(path, 14, W, H)).pixels_off, 100);
    EXPECT_EQ(vision16_source_caption(), "clip.mp4 0:01.5 of 0:04.0");

    // Another run that gets there frame by frame, and again a loop later
    // (wound back to the start), takes the same picture.
    boot(path);
    live_frame_at(10);
    live_frame_at(30);
    EXPECT_EQ(live_frame_at(46), first);
    EXPECT_EQ(live_frame_at(46 + 4 * 30), first);
    EXPECT_EQ(take_errors(), "");
}

// The containers and codecs people keep films in: each plays, frame for frame as the ffmpeg command decodes it.
TEST_F(VideoSourceTest, TheUsualContainersAndCodecsPlay)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    for (const Case& c : {Case{"vp9.webm", "-c:v libvpx-vp9 -deadline realtime -g 5"}, Case{"mpeg4.avi", "-c:v mpeg4 -g 5"},
                          Case{"h264.mov", "-c:v libx264 -pix_fmt yuv420p -g 5"}, Case{"mjpeg.mkv", "-c:v mjpeg -pix_fmt yuvj420p"},
                          Case{"mpeg2.mpg", "-c:v mpeg2video -g 5"}}) {
        SCOPED_TRACE(c.name);
        const auto path = clip(c.name, "320x240", 2, 10, c.codec);
        boot(path);
        // Board frame 40 begins at 1.33 s: frame 13.
        EXPECT_EQ(difference(live_frame_at(40), ffmpeg_frame(path, 13, W, H)).pixels_off, 0);
        EXPECT_EQ(take_errors(), "");
    }
}

TEST_F(VideoSourceTest, TheStartMovesTheClipOnAndLoopsPastItsEnd)
{
    const auto path = clip("clip.mkv", "320x240", 2, 10, "-c:v libvpx-vp9 -g 5 -deadline realtime");
    // Start 3.5 s into a 2 s clip: 1.5 s; with board frame 3 (0.1 s) that is frame 16.
    boot(path, 3'500'000);
    const Difference d = difference(live_frame_at(3), ffmpeg_frame(path, 16, W, H));
    EXPECT_EQ(d.pixels_off, 0);
    EXPECT_EQ(take_errors(), "");
}

// The length that loops is the pictures': sound that runs on is no break in the video.
TEST_F(VideoSourceTest, AFilmWhoseSoundOutlastsItsPicturesLoopsWithItsPictures)
{
    const auto path = dir / "sound.mp4";
    ASSERT_EQ(run("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=320x240:rate=10:duration=2 -f lavfi -i "
                  "sine=duration=5 -c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac " + quoted(path)),
              0);
    boot(path);
    // Board frame 99 begins at 3.3 s: 1.3 s into the second loop of the pictures, frame 13.
    EXPECT_EQ(difference(live_frame_at(99), ffmpeg_frame(path, 13, W, H)).pixels_off, 0);
    EXPECT_EQ(take_errors(), "");
    EXPECT_EQ(vision16_source_caption(), "sound.mp4 0:01.3 of 0:02.0");
}

// A person's clock: the film waits while the board is not live, so a start
// chosen with PAVO_VIDEO_START is where GRAB finds it, and the next grab
// goes on from where the last one stopped.
TEST_F(VideoSourceTest, OnARealClockTheFileRunsOnlyWhileTheBoardIsLive)
{
    const auto path = clip("clip.mp4", "320x240", 8);
    MachineConfig config;
    config.clock = ClockKind::real;
    config.video_source = path.string();
    config.video_start_us = 2'000'000;
    take_errors();
    fresh_machine(config);
    const auto position = [] {
        const std::string caption = vision16_source_caption();   // "clip.mp4 0:02.1 of 0:08.0"
        return std::stod(caption.substr(caption.find(':') + 1, 4));
    };
    usleep(700'000);                       // the person at the control screen
    port_out8(PORT, 0x38 | 2);             // GRAB: live video
    clock_advance(100'000);
    vision16_frame();
    const double first = position();
    EXPECT_GE(first, 2.0);
    EXPECT_LT(first, 2.5);
    port_out8(PORT, 0x38);                 // the grab is over
    usleep(700'000);
    port_out8(PORT, 0x38 | 2);
    clock_advance(100'000);
    vision16_frame();
    EXPECT_GE(position(), first);
    EXPECT_LT(position(), first + 0.6);
    EXPECT_EQ(take_errors(), "");
}

// A source of another shape keeps it: bands of black at the sides or above
// and below, the picture in the middle scaled as ffmpeg scales it.
TEST_F(VideoSourceTest, WiderClipsAreLetterboxedAndTallerOnesPillarboxed)
{
    struct Case {
        const char* size;
        bool wide;
        int expected;   // rows (wide) or columns (tall) of picture
    };
    for (const Case& c : {Case{"320x180", true, 364}, Case{"160x240", false, 256}}) {
        SCOPED_TRACE(c.size);
        const auto path = clip(std::string("shape") + c.size + ".mp4", c.size, 1);
        boot(path);
        const std::vector<uint16_t> picture = live_frame_at(7);
        const auto [first, last] = lit_span(picture, c.wide);
        const int extent = c.wide ? H : W;
        const int size = last - first + 1;
        EXPECT_NEAR(size, c.expected, 1);
        EXPECT_NEAR(first, extent - 1 - last, 1);   // the bands are alike
        if (c.wide) EXPECT_EQ(lit_span(picture, false), std::make_pair(0, W - 1));
        else EXPECT_EQ(lit_span(picture, true), std::make_pair(0, H - 1));
        const Difference d = difference(picture, ffmpeg_frame(path, 2, c.wide ? W : size, c.wide ? size : H));
        EXPECT_EQ(d.pixels_off, 0);
        EXPECT_EQ(take_errors(), "");
    }
}

// A telephone's film lies on its side with the turn that shows it upright:
// shown upright (pillarboxed, as a tall picture), scaled as stored and
// turned the way the ffmpeg command turns it (its transpose filter).
TEST_F(VideoSourceTest, AFilmStoredOnItsSideIsShownUpright)
{
    const auto stored = clip("stored.mp4", "320x240", 1);
    // The container's "rotate" tag of 90 is a quarter turn back for the
    // ffmpeg command (it shows such a film through transpose=cclock).
    struct Case {
        int tag;
        const char* turn;   // ffmpeg's filters for it
        int columns;        // of the picture's box in the frame
    };
    for (const Case& c : {Case{90, "transpose=cclock,", 288}, Case{270, "transpose=clock,", 288}, Case{180, "hflip,vflip,", W}}) {
        SCOPED_TRACE(c.tag);
        const auto path = dir / ("turned" + std::to_string(c.tag) + ".mp4");
        ASSERT_EQ(run("ffmpeg -y -loglevel error -i " + quoted(stored) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(c.tag) +
                      " " + quoted(path)),
                  0);
        boot(path);
        const std::vector<uint16_t> picture = live_frame_at(7);
        EXPECT_EQ(lit_span(picture, false), std::make_pair((W - c.columns) / 2, (W + c.columns) / 2 - 1));
        const bool sideways = c.columns != W;
        const Difference d = difference(picture, ffmpeg_frame(path, 2, sideways ? H : W, sideways ? c.columns : H, c.turn));
        EXPECT_EQ(d.pixels_off, 0);
        EXPECT_LE(d.largest, 1);
        EXPECT_EQ(take_errors(), "");
    }
}

// Faults once the video plays: the message once, the last good picture
// (black before any) kept, the board's timing going on.
TEST_F(VideoSourceTest, ABrokenOffStreamKeepsTheLastGoodFrameAndSaysSoOnce)
{
    const auto whole = clip("whole.mkv", "320x240", 4, 10, "-c:v libx264 -pix_fmt yuv420p -g 5");
    const auto cut = dir / "cut.mkv";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
    boot(cut);
    const std::vector<uint16_t> early = live_frame_at(10);
    EXPECT_EQ(difference(early, ffmpeg_frame(whole, 3, W, H)).pixels_off, 0);
    const std::vector<uint16_t> late = live_frame_at(105);   // 3.5 s, past the cut
    const std::string said = take_errors();
    EXPECT_NE(said.find("pavo: PAVO_VIDEO " + cut.string() + ": the video breaks off at "), std::string::npos) << said;
    EXPECT_NE(said.find("the board keeps its last frame"), std::string::npos) << said;
    EXPECT_NE(late, std::vector<uint16_t>(late.size(), 0));
    const uint64_t taken = vision16_frames_taken();
    EXPECT_EQ(live_frame_at(110), late);
    EXPECT_GT(vision16_frames_taken(), taken);   // the board still takes frames: no wait hangs
    EXPECT_EQ(take_errors(), said);              // said once
    EXPECT_NE(vision16_source_caption().find("(stopped)"), std::string::npos);

    // An MP4 cut short has lost its index: nothing can be shown, and that is said.
    const auto whole_mp4 = clip("whole.mp4", "320x240", 2);
    const auto cut_mp4 = dir / "cut.mp4";
    std::filesystem::copy_file(whole_mp4, cut_mp4);
    std::filesystem::resize_file(cut_mp4, std::filesystem::file_size(whole_mp4) / 2);
    errors.clear();
    boot(cut_mp4);
    EXPECT_EQ(live_frame_at(5), std::vector<uint16_t>(size_t(W) * H, 0));
    EXPECT_NE(take_errors().find("pavo: PAVO_VIDEO " + cut_mp4.string() + ": FFmpeg cannot open it"), std::string::npos)
        << errors;
    EXPECT_EQ(take_errors().find("FFmpeg cannot open it", errors.find("FFmpeg cannot open it") + 1), std::string::npos);
}

// What can be told before anything is loaded is refused at the boot.
TEST_F(VideoSourceTest, SourcesThatCannotPlayAreRefusedAtTheStart)
{
    std::ofstream(dir / "noise.mp4", std::ios::binary) << std::string(4000, 'x');
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{(dir / "noise.mp4").string(), "the file does not begin as a video file does"},
                          Case{"/dev/video97", "there is no such capture device"},
                          Case{"/dev/null", "is not a capture device"}}) {
        SCOPED_TRACE(c.path);
        VideoSourceKind kind{};
        std::string error;
        EXPECT_TRUE(video_source_recognise(c.path, kind, error));
        EXPECT_EQ(error, "PAVO_VIDEO " + c.path + ": " + c.reason);
        MachineConfig config;
        config.video_source = c.path;
        try {
            fresh_machine(config);
            ADD_FAILURE() << "the machine booted";
        } catch (const MachineFault& fault) {
            EXPECT_NE(std::string(fault.what()).find(c.reason), std::string::npos) << fault.what();
        }
    }
    // Still pictures are no video: their own reader takes them.
    std::ofstream(dir / "still.tga", std::ios::binary) << std::string(18, '\0');
    VideoSourceKind kind{};
    std::string error;
    EXPECT_FALSE(video_source_recognise((dir / "still.tga").string(), kind, error));
    std::ofstream(dir / "photo.heic", std::ios::binary) << std::string("\0\0\0\x18" "ftypheic", 12) << std::string(20, '\0');
    EXPECT_FALSE(video_source_recognise((dir / "photo.heic").string(), kind, error));
}

TEST_F(VideoSourceTest, AnAnimatedGifPlaysAndLoops)
{
    const auto path = clip("anim.gif", "160x120", 1, 10, "");
    boot(path);
    const std::vector<uint16_t> first = live_frame_at(12);
    const Difference d = difference(first, ffmpeg_frame(path, 4, W, H));
    EXPECT_EQ(d.pixels_off, 0);
    EXPECT_EQ(live_frame_at(12 + 30), first);   // a loop later
    EXPECT_EQ(take_errors(), "");
}

// A device node of a camera whose driver is not there (as one unplugged
// between the start and GRAB): said once when the board first looks, black
// on the board, and the board's timing goes on. Made with mknod, which needs root.
TEST_F(VideoSourceTest, ACameraThatCannotBeOpenedWhenItPlaysIsSaidOnce)
{
    const auto node = dir / "video-node";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(81, 63)) != 0) GTEST_SKIP() << "mknod needs root: the test is skipped";
    boot(node);
    EXPECT_EQ(live_frame_at(5), std::vector<uint16_t>(size_t(W) * H, 0));
    const uint64_t taken = vision16_frames_taken();
    live_frame_at(20);
    EXPECT_GT(vision16_frames_taken(), taken);
    const std::string said = take_errors();
    EXPECT_EQ(said, "pavo: PAVO_VIDEO " + node.string() +
                        ": the camera cannot be opened: No such device or address; the board keeps its last frame\n");
    EXPECT_EQ(vision16_source_caption(), "camera " + node.string() + " (stopped)");
}

// Where a camera is plugged in, it plays; the caption names it.
TEST_F(VideoSourceTest, ACameraDeliversPicturesWhereThereIsOne)
{
    std::string camera;
    for (int n = 0; n < 10 && camera.empty(); ++n)
        if (std::filesystem::exists("/dev/video" + std::to_string(n))) camera = "/dev/video" + std::to_string(n);
    if (camera.empty()) GTEST_SKIP() << "no /dev/video* on this machine: the camera test is skipped";
    boot(camera);
    EXPECT_EQ(vision16_source_caption(), "camera " + camera);
    port_out8(PORT, 0x38 | 2);
    std::vector<uint16_t> picture;
    // A camera delivers in real time: look for up to the silence limit.
    for (int tries = 0; tries < 60; ++tries) {
        clock_advance(1'000'000 / 30);
        picture = board_picture();
        if (picture != std::vector<uint16_t>(picture.size(), 0)) break;
        usleep(100'000);
    }
    const std::string said = take_errors();
    if (said.find("busy") != std::string::npos) GTEST_SKIP() << "the camera is busy: " << said;
    EXPECT_EQ(said, "");
    EXPECT_NE(picture, std::vector<uint16_t>(picture.size(), 0));
}

TEST(VideoTimeText, MinutesSecondsAndTenthsAndHoursForLongFilms)
{
    EXPECT_EQ(video_time_text(0), "0:00.0");
    EXPECT_EQ(video_time_text(3'250'000), "0:03.2");
    EXPECT_EQ(video_time_text(61'000'000), "1:01.0");
    EXPECT_EQ(video_time_text(3'723'400'000), "1:02:03.4");
}

}  // namespace
