// The output format table: its rows in the order of OutputType (the F
// switch and PAVO.PRM count them), each row's extension the word of its
// label, the OUTPUT FILE button's cycle through every row, and a number no
// row has (a damaged PAVO.PRM) naming no format and no writer.
#include "core/settings.h"
#include "output/output_file.h"
#include "output/output_formats.h"
#include "output/output_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string trimmed(const char* text)
{
    std::string s(text);
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(OutputFormatsTest, RowsStandInTypeOrderWithTheirLabelsExtensionsAndWriters)
{
    for (int row = 0; row < OUTPUT_TYPES; ++row) {
        const OutputFormatRow& f = OUTPUT_FORMATS[size_t(row)];
        EXPECT_EQ(int(f.type), row);
        EXPECT_EQ(output_format(f.type), &f);
        EXPECT_EQ(std::string(f.label).size(), 11u) << "the OUTPUT FILE button is 11 cells wide";
        EXPECT_EQ("." + trimmed(f.label), f.extension);
        EXPECT_NE(f.write, nullptr);
    }
}

TEST(OutputFormatsTest, TheButtonVisitsEveryRowAndComesBack)
{
    std::set<int> seen;
    OutputType type = OutputType::PIK;
    for (int step = 0; step < OUTPUT_TYPES; ++step) {
        seen.insert(int(type));
        type = following_output_type(type);
    }
    EXPECT_EQ(type, OutputType::PIK);
    EXPECT_EQ(int(seen.size()), OUTPUT_TYPES);
    // From a number no row has, the button starts again at a row.
    EXPECT_NE(output_format(following_output_type(OutputType(OUTPUT_TYPES + 1))), nullptr);
}

TEST(OutputFormatsTest, ANumberNoRowHasNamesNoWriter)
{
    for (int type : {-1, OUTPUT_TYPES, 100}) {
        EXPECT_EQ(output_format(OutputType(type)), nullptr);
        settings.output_type = OutputType(type);
        const char* name = "PIC.TGA";
        EXPECT_NE(write_output_file(ConversionResult{}, name).status, 0);
    }
    reset_settings();
}

// One rule names every format's file, from its row: a PIK is its base in
// the directory the save gives, a PCX or GIF stays where its name puts it
// and keeps an extension of its own as it was typed.
TEST(OutputFormatsTest, EveryFormatNamesItsFileFromItsRow)
{
    struct Case {
        OutputType type;
        const char* name;
        const char* directory;
        const char* file;
        const char* kept;   // the output name after the save
    };
    const Case cases[] = {
        {OutputType::PIK, "C:\\PICS\\LAKE.PIK", "", "LAKE.pik", "LAKE"},
        {OutputType::PIK, "C:\\PICS\\x.pik.TGA", "OUT\\", "OUT\\x.pik.pik", "x.pik"},
        {OutputType::PIK, "C:OUTPIC.TGA", "C:", "C:OUTPIC.pik", "OUTPIC"},
        {OutputType::PCX, "C:\\OUT\\PIC.GIF", "", "C:\\OUT\\PIC.pcx", "C:\\OUT\\PIC.GIF"},
        {OutputType::PCX, "A:LAKE", "C:\\", "A:LAKE.pcx", "A:LAKE"},
        {OutputType::PCX, "C:\\SHOT.PCX", "", "C:\\SHOT.PCX", "C:\\SHOT.PCX"},
        {OutputType::PCX, "trip.2024.TGA", "", "trip.2024.pcx", "trip.2024.TGA"},
        {OutputType::GIF, "..\\LAKE.TGA", "", "..\\LAKE.gif", "..\\LAKE.TGA"},
        {OutputType::GIF, "C:\\V1.0\\PIC", "", "C:\\V1.0\\PIC.gif", "C:\\V1.0\\PIC"},
        {OutputType::GIF, "SHOT.Gif", "", "SHOT.Gif", "SHOT.Gif"},
        {OutputType::GIF, "C:\\GIF\\PIC.XGIF", "", "C:\\GIF\\PIC.gif", "C:\\GIF\\PIC.XGIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + output_format(c.type)->extension);
        const OutputFileName named = output_file_name(c.name, *output_format(c.type), c.directory);
        EXPECT_EQ(named.file, c.file);
        EXPECT_EQ(named.kept, c.kept);
    }
}

}  // namespace
