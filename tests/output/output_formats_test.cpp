// The output format table: its rows in the order of OutputType (the F
// switch and PAVO.PRM count them), each row's extension the word of its
// label, the OUTPUT FILE button's cycle through every row, and a number no
// row has (a damaged PAVO.PRM) naming no format and no writer.
#include "core/settings.h"
#include "output/output_file.h"
#include "output/output_formats.h"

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
        char name[PATHLENGTH] = "PIC.TGA";
        EXPECT_NE(write_output_file(ConversionResult{}, name), 0);
    }
    reset_settings();
}

}  // namespace
