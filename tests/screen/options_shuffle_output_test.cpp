// A shuffled EGA palette reaches the saved files: the same picture saved
// as PCX and GIF in EGA 640x350 with the default palette, once with the
// colours as they are and once with every index given the next colour, is
// read back by netpbm; each pixel of the second has the colour the new
// assignment gives the index of the first.
#include "options_runs.h"

#include <array>
#include <cstdio>
#include <map>
#include <strings.h>

namespace {

using Rgb = std::array<uint8_t, 3>;

// The picture as netpbm's decoder reads it: width, height and its pixels.
struct Decoded {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

Decoded decode(const std::string& tool, const std::filesystem::path& file)
{
    Decoded d;
    FILE* pipe = popen((tool + " '" + file.string() + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return d;
    int maxval = 0;
    if (std::fscanf(pipe, "P6 %d %d %d", &d.width, &d.height, &maxval) == 3 && maxval == 255) {
        std::fgetc(pipe);
        d.pixels.resize(size_t(d.width) * size_t(d.height));
        if (std::fread(d.pixels.data(), 3, d.pixels.size(), pipe) != d.pixels.size()) d.pixels.clear();
    }
    pclose(pipe);
    return d;
}

// The 16 colours a file's palette gives the indices: PCX keeps them at
// byte 16 of its header, GIF87a in the global colour table at byte 13.
std::vector<Rgb> sixteen_colours(const std::string& file, size_t offset)
{
    std::vector<Rgb> colours;
    for (size_t i = 0; i < 16 && offset + 3 * i + 2 < file.size(); ++i)
        colours.push_back({uint8_t(file[offset + 3 * i]), uint8_t(file[offset + 3 * i + 1]), uint8_t(file[offset + 3 * i + 2])});
    return colours;
}

}  // namespace

struct ShuffledOutput : OptionsRun {
    // The file of drive C: that DOS would open as `name` (the writers keep the case they give a name).
    std::filesystem::path saved(const std::string& name) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(drive_c("")))
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return entry.path();
        return {};
    }
};

TEST_F(ShuffledOutput, AShuffledPaletteInEga640x350GivesPcxAndGifInTheNewColours)
{
    write_targa("PICTURE.TGA", 160, 120);
    // EGA 640x350, default palette, PCX; /F: the picture is read from its file.
    const std::string parameters = "Default Parameters B0.0 D0 E1 F2 M5 OC:\\ o2 PC:\\ p1 Z1";
    const std::string save_both = click_cell(22, 72) + "wait 200\nkey S\nwait 60\n" +   // GO, then S: the PCX
                                  click_cell(13, 30) +                                 // OUTPUT FILE: GIF
                                  click_cell(22, 72) + "wait 200\nkey S\nwait 60\n";
    std::string shuffle = click_cell(16, 30);
    for (int i = 0; i < 16; ++i) shuffle += click_cell(7 + i, 50);
    shuffle += click_cell(24, 50);

    write_file(drive_c("PAVO.PRM"), parameters);
    run_script(START_WAIT + click_cell(8, 8) + "wait 20\n" + save_both + EXIT_CLICK, {}, {"/F"});
    ASSERT_EQ(last.status, 0) << last.errors;
    std::filesystem::create_directory(root / "plain");
    for (const char* name : {"PICTURE.PCX", "PICTURE.GIF"}) {
        ASSERT_FALSE(saved(name).empty()) << name;
        std::filesystem::rename(saved(name), root / "plain" / name);
    }
    write_file(drive_c("PAVO.PRM"), parameters);
    run_script(START_WAIT + click_cell(8, 8) + "wait 20\n" + shuffle + save_both + EXIT_CLICK, {}, {"/F"});
    ASSERT_EQ(last.status, 0) << last.errors;

    struct Format {
        const char* name;
        const char* decoder;
        size_t palette_offset;
    };
    for (const Format& f : {Format{"PICTURE.PCX", "pcxtoppm", 16}, Format{"PICTURE.GIF", "giftopnm", 13}}) {
        SCOPED_TRACE(f.name);
        const std::vector<Rgb> colours = sixteen_colours(read_file(root / "plain" / f.name), f.palette_offset);
        ASSERT_EQ(colours.size(), 16u);
        EXPECT_EQ(sixteen_colours(read_file(saved(f.name)), f.palette_offset), colours);
        std::map<Rgb, int> index_of;
        for (int i = 15; i >= 0; --i) index_of[colours[size_t(i)]] = i;
        ASSERT_EQ(index_of.size(), 16u) << "the 16 EGA colours are all different";

        const Decoded plain = decode(f.decoder, root / "plain" / f.name), shuffled = decode(f.decoder, saved(f.name));
        ASSERT_GT(plain.pixels.size(), 0u);
        ASSERT_EQ(shuffled.width, plain.width);
        ASSERT_EQ(shuffled.height, plain.height);
        ASSERT_EQ(shuffled.pixels.size(), plain.pixels.size());
        // Rows black in both files were never drawn (the top row of the saved
        // rectangle lies above the picture); the mode set left them at 0.
        const size_t width = size_t(plain.width);
        auto undrawn = [&](size_t row) {
            for (size_t x = 0; x < width; ++x)
                if (plain.pixels[row * width + x] != colours[0] || shuffled.pixels[row * width + x] != colours[0]) return false;
            return true;
        };
        std::map<int, int> seen;   // the indices the picture uses
        size_t wrong = 0, skipped = 0;
        for (size_t row = 0; row < size_t(plain.height); ++row) {
            if (undrawn(row)) {
                ++skipped;
                continue;
            }
            for (size_t x = 0; x < width; ++x) {
                const int index = index_of.at(plain.pixels[row * width + x]);
                ++seen[index];
                if (shuffled.pixels[row * width + x] != colours[size_t((index + 1) % 16)] && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel " << x << ", " << row << ", index " << index;
            }
        }
        EXPECT_LE(skipped, 2u);
        EXPECT_EQ(wrong, 0u);
        EXPECT_GE(seen.size(), 4u) << "a picture of several colours";
    }
}
