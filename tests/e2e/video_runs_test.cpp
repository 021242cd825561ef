// The real pavo binary with a video as the board's source: a scripted
// session picks a picture, presses GRAB and takes a frame of a clip made by
// the ffmpeg command, and the board holds that clip's frame for the moment
// of the grab, the same in every run; sources that cannot play stop the
// start with status 2; a batch run loads none of FFmpeg's libraries.
// Skipped, with a message, without ffmpeg.
#include "pavo_process.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace pavo_test;

constexpr int W = 512, H = 486, LINES = 512;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The board dump (a 512 x 512 PPM) cut to its video lines 1..486, as colour words.
std::vector<uint16_t> board_dump_picture(const std::filesystem::path& path)
{
    const PpmPicture ppm = read_ppm(path);
    if (ppm.width != W || ppm.height != LINES) return {};
    std::vector<uint16_t> words;
    for (size_t i = size_t(W) * 3; i < size_t(W) * (H + 1) * 3; i += 3)
        words.push_back(uint16_t((ppm.rgb[i] >> 3) << 10 | (ppm.rgb[i + 1] >> 3) << 5 | ppm.rgb[i + 2] >> 3));
    return words;
}

// Pixels with a component further than one five-bit step from the other picture's.
int pixels_off(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    if (a.size() != b.size() || a.empty()) return -1;
    int off = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {10, 5, 0})
            if (std::abs(int((a[i] >> shift) & 31) - int((b[i] >> shift) & 31)) > 1) {
                ++off;
                break;
            }
    return off;
}

struct VideoRuns : ::testing::Test {
    ScratchDirectory dir;
    std::filesystem::path clip = dir.path / "clip.mp4";

    void SetUp() override
    {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "the ffmpeg command is not installed (tools/setup.sh installs it)";
        // Ten seconds of testsrc2 at 10 frames a second, its frame number drawn in it.
        ASSERT_EQ(run("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=320x240:rate=10:duration=10 -c:v libx264 "
                      "-pix_fmt yuv420p -g 10 " + quoted(clip)),
                  0);
        write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
    }

    // Frames first..last of the clip as the ffmpeg command decodes and scales them.
    std::vector<std::vector<uint16_t>> ffmpeg_frames(int first, int last)
    {
        const std::filesystem::path raw = dir.path / "frames.rgb";
        EXPECT_EQ(run("ffmpeg -y -loglevel error -i " + quoted(clip) + " -vf 'select=between(n\\," + std::to_string(first) +
                      "\\," + std::to_string(last) + "),scale=512:486:flags=bicubic' -vsync 0 -f rawvideo -pix_fmt rgb24 " +
                      quoted(raw)),
                  0);
        const std::string bytes = read_file(raw);
        std::vector<std::vector<uint16_t>> frames;
        const size_t frame_bytes = size_t(W) * H * 3;
        for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
            std::vector<uint16_t> words;
            for (size_t i = at; i < at + frame_bytes; i += 3) {
                const auto c = [&](size_t k) { return uint8_t(bytes[i + k]) >> 3; };
                words.push_back(uint16_t(c(0) << 10 | c(1) << 5 | c(2)));
            }
            frames.push_back(std::move(words));
        }
        return frames;
    }

    // The session: PIC.TGA picked (it fits the frame, so it goes into the
    // board and GRAB is offered), GRAB, 40 ticks of live video, Ins, the board dumped, EXIT.
    PavoProcess grab_session(const std::filesystem::path& dump, const std::string& more_environment = "PAVO_CLOCK=virtual")
    {
        write_file(dir.path / "grab.scr", "wait 200\nclick 56 64\nwait 30\nclick 480 176\nwait 40\nkey Ins\nwait 20\ndump board " +
                                              dump.string() + "\nclick 560 192\n");
        return run_pavo(dir.path, {},
                        {"PAVO_VIDEO=" + clip.string(), "PAVO_SCRIPT=" + (dir.path / "grab.scr").string(), more_environment});
    }
};

TEST_F(VideoRuns, AGrabTakesTheClipsFrameOfItsMomentAndEveryRunTheSame)
{
    const PavoProcess first = grab_session(dir.path / "first.ppm");
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    const std::vector<uint16_t> grabbed = board_dump_picture(dir.path / "first.ppm");
    ASSERT_FALSE(grabbed.empty());

    // Ins comes 270 ticks (14.83 s) after the boot: 4.83 s into the second
    // loop of the clip, its frame 48; the capture takes the next whole frame
    // of the board, a thirtieth of a second or two later.
    const std::vector<std::vector<uint16_t>> frames = ffmpeg_frames(44, 55);
    ASSERT_EQ(frames.size(), 12u);
    int match = -1;
    for (size_t i = 0; i < frames.size(); ++i)
        if (pixels_off(grabbed, frames[i]) == 0) match = int(44 + i);
    EXPECT_GE(match, 48);
    EXPECT_LE(match, 49);

    const PavoProcess second = grab_session(dir.path / "second.ppm");
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(read_file(dir.path / "second.ppm"), read_file(dir.path / "first.ppm"));
}

TEST_F(VideoRuns, SourcesThatCannotPlayStopTheStartWithStatusTwo)
{
    write_file(dir.path / "noise.mp4", std::string(5000, '\x5A'));
    struct Case {
        std::vector<std::string> environment;
        std::string message;
    };
    const Case cases[] = {
        {{"PAVO_VIDEO=/dev/video97"}, "PAVO_VIDEO /dev/video97: there is no such capture device"},
        {{"PAVO_VIDEO=" + (dir.path / "noise.mp4").string()}, "noise.mp4: the file does not begin as a video file does"},
        {{"PAVO_VIDEO=" + clip.string(), "PAVO_VIDEO_START=soon"}, "PAVO_VIDEO_START must be a number of seconds"},
        {{"PAVO_VIDEO=" + clip.string(), "PAVO_VIDEO_START=-3"}, "PAVO_VIDEO_START must be a number of seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const PavoProcess r = run_pavo(dir.path, {"PIC.TGA", "M9"}, c.environment);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.errors.find("pavo: "), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "PIC.pik"));
    }
}

// The dynamic loader's own account of what it loaded.
TEST_F(VideoRuns, AGrabLoadsTheVideoLibrariesAndABatchRunNone)
{
    // The session first: the batch run's PIK would be a second entry of the list it clicks in.
    const PavoProcess grabbing = grab_session(dir.path / "board.ppm", "LD_DEBUG=files");
    EXPECT_EQ(grabbing.status, 0);
    EXPECT_NE(grabbing.errors.find("libavcodec"), std::string::npos);
    EXPECT_EQ(grabbing.errors.find("libavdevice"), std::string::npos);   // only a camera needs it

    const PavoProcess batch =
        run_pavo(dir.path, {"PIC.TGA", "M9"}, {"PAVO_VIDEO=" + clip.string(), "PAVO_VIDEO_START=2.5", "LD_DEBUG=files"});
    EXPECT_EQ(batch.status, 0) << batch.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "PIC.pik"));
    EXPECT_EQ(batch.errors.find("libavcodec"), std::string::npos);
    EXPECT_EQ(batch.errors.find("libavformat"), std::string::npos);
}

}  // namespace
