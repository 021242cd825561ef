// Crop and spot meter on the digitizer board through interactive runs: the
// cross-hair and the rubber band on the board's frame while a rectangle is
// chosen, by keys and by the mouse; the outline afterwards; a frame equal
// to the one before once they are off; the empty rectangle refused; and
// what each does to a conversion: the crop changes the part converted, the
// spot meter only the palette.
#include "options_runs.h"

#include "platform/winlib.h"

#include <cstdio>
#include <set>
#include <strings.h>

namespace {

constexpr int FRAME_COLUMNS = 512;
constexpr int BOTTOM_LINE = 486;   // frame row 0 is line 486 of the dump

using Point = std::pair<int, int>;   // frame x, frame y (upward)

// The frame pixels where two board dumps differ.
std::set<Point> changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::set<Point> points;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            const int pixel = int(i / 3);
            points.insert({pixel % FRAME_COLUMNS, BOTTOM_LINE - pixel / FRAME_COLUMNS});
        }
    return points;
}

// The two arms of the cross-hair, 30 pixels each way; the point itself,
// inverted twice, keeps its colour.
std::set<Point> cross_hair(int x, int y)
{
    std::set<Point> points;
    for (int d = -30; d <= 30; ++d)
        if (d != 0) points.insert({x + d, y}), points.insert({x, y + d});
    return points;
}

std::set<Point> outline(int x1, int y1, int x2, int y2)
{
    std::set<Point> points;
    for (int x = x1; x <= x2; ++x) points.insert({x, y1}), points.insert({x, y2});
    for (int y = y1; y <= y2; ++y) points.insert({x1, y}), points.insert({x2, y});
    return points;
}

std::string keys(const char* key, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += std::string("key ") + key + "\n";
    return text + "wait 1\n";
}

// The switches are clicked without moving the mouse afterwards: while a
// rectangle is chosen, the mouse's motion moves the point.
const std::string CROP = "click " + cell_position(22, 52) + "\nwait 5\n";
const std::string SPOT = "click " + cell_position(20, 66) + "\nwait 5\n";
const std::string GO_AND_SAVE = click_cell(22, 72) + "wait 200\nkey S\nwait 60\n";

struct BoardRun : OptionsRun {
    // A 16-bit picture of 256 x 200 that the board takes as it is: eight
    // upright bands, black, blue, green, cyan, red, magenta, yellow, white.
    void write_band_picture()
    {
        std::string t(18, '\0');
        t[2] = 2;
        t[12] = char(256 & 0xFF), t[13] = char(256 >> 8);
        t[14] = char(200), t[15] = 0;
        t[16] = 16;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 256; ++x) {
                const int band = x / 32;
                const uint16_t word = uint16_t(((band & 4) ? 31 << 10 : 0) | ((band & 2) ? 31 << 5 : 0) | ((band & 1) ? 31 : 0));
                t += char(word & 0xFF);
                t += char(word >> 8);
            }
        write_file(drive_c("BANDS.TGA"), t);
        // EGA 640x200, PCX.
        write_file(drive_c("PAVO.PRM"), "Default Parameters B0.0 D0 E1 F2 M4 OC:\\ o1 PC:\\ p1 Z1");
    }
    std::string load_picture() const { return START_WAIT + click_cell(8, 8) + "wait 40\ndump board @/before.ppm\n"; }

    // The colours of the saved PCX as netpbm reads it.
    std::set<std::array<uint8_t, 3>> pcx_colours() const
    {
        std::filesystem::path file;
        for (const auto& entry : std::filesystem::directory_iterator(drive_c("")))
            if (strcasecmp(entry.path().filename().c_str(), "BANDS.PCX") == 0) file = entry.path();
        std::set<std::array<uint8_t, 3>> colours;
        FILE* pipe = popen(("pcxtoppm '" + file.string() + "' 2>/dev/null").c_str(), "r");
        if (!pipe) return colours;
        int width = 0, height = 0, maxval = 0;
        if (std::fscanf(pipe, "P6 %d %d %d", &width, &height, &maxval) == 3) {
            std::fgetc(pipe);
            std::array<uint8_t, 3> rgb;
            while (std::fread(rgb.data(), 1, 3, pipe) == 3) colours.insert(rgb);
        }
        pclose(pipe);
        return colours;
    }
};

}  // namespace

TEST_F(BoardRun, CropByKeysDrawsCrossHairRubberBandAndOutlineThatComeOffAgain)
{
    write_band_picture();
    // Cross-hair from (64, 64); Right and Up move it 5 pixels a key.
    run_script(load_picture() + CROP + "dump board @/cross.ppm\n" + keys("Right", 2) + keys("Up", 3) +
               "dump board @/moved.ppm\nkey Ins\nwait 1\n" + keys("Right", 4) + keys("Up", 6) +
               "dump board @/band.ppm\n" + keys("Left", 1) + "key Ins\nwait 5\ndump board @/outlined.ppm\n" +
               "dump text @/on.txt\n" + CROP + "dump board @/after.ppm\ndump text @/off.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const std::vector<uint8_t> before = board("before");
    EXPECT_EQ(changed(before, board("cross")), cross_hair(64, 64));
    EXPECT_EQ(changed(before, board("moved")), cross_hair(74, 79));
    // Corner 1 at (74, 79); the band runs to the point, (94, 109).
    EXPECT_EQ(changed(before, board("band")), outline(74, 79, 94, 109));
    EXPECT_EQ(changed(before, board("outlined")), outline(74, 79, 89, 109));
    EXPECT_EQ(board("after"), before);
    // (The mouse pointer covers a cell of the button's first half.)
    EXPECT_EQ(screen("on").text(22, 55, 3), "ON ");
    EXPECT_EQ(screen("on").bg_at(22, 55), LIGHTGREY);
    EXPECT_EQ(screen("off").text(22, 55, 3), "OFF");
    EXPECT_EQ(screen("off").bg_at(22, 55), BLACK);
}

TEST_F(BoardRun, SpotMeterByMouseFollowsTheMotionCounters)
{
    write_band_picture();
    // Across, a pixel of the pointer grid is one mickey, a frame pixel;
    // down, it is two, and the frame counts upward.
    run_script(load_picture() + SPOT + "move by 20 0\nwait 2\ndump board @/moved.ppm\nclick\nwait 2\n" +
               "move by 30 -10\nwait 2\ndump board @/band.ppm\nclick\nwait 5\ndump board @/outlined.ppm\n" +
               "dump text @/on.txt\n" + SPOT + "dump board @/after.ppm\ndump text @/off.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const std::vector<uint8_t> before = board("before");
    EXPECT_EQ(changed(before, board("moved")), cross_hair(84, 64));
    EXPECT_EQ(changed(before, board("band")), outline(84, 64, 114, 84));
    EXPECT_EQ(changed(before, board("outlined")), outline(84, 64, 114, 84));
    EXPECT_EQ(board("after"), before);
    EXPECT_EQ(screen("on").text(20, 75, 3), "ON ");
    EXPECT_EQ(screen("on").bg_at(20, 75), LIGHTGREY);
    EXPECT_EQ(screen("off").text(20, 75, 3), "OFF");
    EXPECT_EQ(screen("off").bg_at(20, 75), BLACK);
}

TEST_F(BoardRun, AnEmptyRectangleBeepsAndTurnsTheSwitchOff)
{
    write_band_picture();
    for (const std::string& button : {CROP, SPOT}) {
        SCOPED_TRACE(button);
        // Both corners at one point; then a rectangle one pixel high.
        run_script(load_picture() + "dump tones @/start.txt\n" + button + "key Ins\nwait 1\nkey Ins\nwait 20\n" +
                   "dump tones @/empty_tones.txt\ndump board @/empty.ppm\ndump text @/empty.txt\n" + button + "key Ins\n" +
                   keys("Right", 3) + "key Ins\nwait 20\ndump tones @/flat_tones.txt\ndump board @/flat.ppm\n" + EXIT_CLICK);
        ASSERT_EQ(last.status, 0) << last.errors;
        EXPECT_EQ(tones_between("start", "empty_tones"), BEEP);
        EXPECT_EQ(tones_between("empty_tones", "flat_tones"), BEEP);
        EXPECT_EQ(board("empty"), board("before"));
        EXPECT_EQ(board("flat"), board("before"));
        const ScreenDump s = screen("empty");
        EXPECT_EQ(s.text(22, 55, 3), "OFF");
        EXPECT_EQ(s.text(20, 75, 3), "OFF");
    }
}

// Crop and spot meter on together: each outline comes off with its own switch.
TEST_F(BoardRun, CropAndSpotMeterOutlinesTogether)
{
    write_band_picture();
    run_script(load_picture() + SPOT + "key Ins\n" + keys("Right", 10) + keys("Up", 10) + "key Ins\nwait 5\n" + CROP +
               keys("Right", 2) + "key Ins\n" + keys("Right", 4) + keys("Up", 4) + "key Ins\nwait 5\n" +
               "dump board @/both.ppm\n" + SPOT + "dump board @/crop_only.ppm\n" + CROP + "dump board @/after.ppm\n" +
               EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const std::vector<uint8_t> before = board("before");
    std::set<Point> spot = outline(64, 64, 114, 114), crop = outline(74, 64, 94, 84), both;
    // Where the two outlines cross, a pixel inverted twice keeps its colour.
    for (const Point& p : spot) if (!crop.count(p)) both.insert(p);
    for (const Point& p : crop) if (!spot.count(p)) both.insert(p);
    EXPECT_EQ(changed(before, board("both")), both);
    EXPECT_EQ(changed(before, board("crop_only")), crop);
    EXPECT_EQ(board("after"), before);
}

// The crop converts only its part of the picture: one band here, so the
// saved picture has few colours; the spot meter on the same band leaves the
// whole picture drawn, every band.
TEST_F(BoardRun, CropChangesThePartConvertedSpotMeterOnlyThePalette)
{
    write_band_picture();
    // The rectangle (69, 64) .. (84, 94) lies in the green band (columns 64..95).
    const std::string rectangle = keys("Right", 1) + "key Ins\n" + keys("Right", 3) + keys("Up", 6) + "key Ins\nwait 5\n";
    run_script(load_picture() + GO_AND_SAVE + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const auto whole = pcx_colours();
    EXPECT_GE(whole.size(), 8u);

    run_script(load_picture() + CROP + rectangle + GO_AND_SAVE + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const auto cropped = pcx_colours();
    EXPECT_GE(cropped.size(), 1u);
    EXPECT_LE(cropped.size(), 3u) << "only the green band, and black where nothing was drawn";

    run_script(load_picture() + SPOT + rectangle + GO_AND_SAVE + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(pcx_colours(), whole) << "the EGA palette is fixed: with the spot meter the picture is the same";
}

// In VGA 320x200x256 with an optimised palette the spot meter's rectangle
// decides the palette: the saved palette differs, the picture's size not.
TEST_F(BoardRun, SpotMeterChoosesTheOptimisedPalette)
{
    write_band_picture();
    write_file(drive_c("PAVO.PRM"), "Default Parameters B0.0 D0 E1 F2 M6 OC:\\ o1 PC:\\ p1 Z1");
    const std::string rectangle = keys("Right", 1) + "key Ins\n" + keys("Right", 3) + keys("Up", 6) + "key Ins\nwait 5\n";
    // A 256-colour PCX ends with 0Ch and its 768 bytes of palette; the header gives the size.
    struct Saved {
        std::string palette;
        int width, height;
    };
    auto saved = [this]() {
        std::string file;
        for (const auto& entry : std::filesystem::directory_iterator(drive_c("")))
            if (strcasecmp(entry.path().filename().c_str(), "BANDS.PCX") == 0) file = read_file(entry.path());
        EXPECT_GT(file.size(), 128u + 769u);
        if (file.size() <= 128 + 769) return Saved{"", 0, 0};
        auto word = [&file](size_t at) { return int(uint8_t(file[at])) | int(uint8_t(file[at + 1])) << 8; };
        EXPECT_EQ(file[file.size() - 769], '\x0C');
        return Saved{file.substr(file.size() - 768), word(8) - word(4) + 1, word(10) - word(6) + 1};
    };
    run_script(load_picture() + GO_AND_SAVE + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const Saved whole = saved();
    std::filesystem::remove_all(drive_c(""));
    std::filesystem::create_directory(drive_c(""));
    write_band_picture();
    write_file(drive_c("PAVO.PRM"), "Default Parameters B0.0 D0 E1 F2 M6 OC:\\ o1 PC:\\ p1 Z1");
    run_script(load_picture() + SPOT + rectangle + GO_AND_SAVE + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const Saved metered = saved();
    EXPECT_NE(metered.palette, whole.palette);
    EXPECT_EQ(metered.width, whole.width);
    EXPECT_EQ(metered.height, whole.height);
}
