// The conversion engine in process: a 512 x 486 photograph read from its
// TARGA file and converted in each display mode with the batch defaults
// (optimised palette, Dithered), and the pieces that cost most: the
// 256-colour search without its cache and the VGA palette optimisation.
//
// The picture is made from tests/data/convert/chelsea.png with netpbm
// (pngtopnm, pamscale, ppmtotga), which the project's set-up installs.
#include "input/picture_name.h"
#include "convert/colour_reduction.h"
#include "convert/converter.h"
#include "convert/palette_optimise.h"
#include "convert/views.h"
#include "board/card_check.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "input/picture_reader.h"
#include "platform/dos.h"
#include "platform/machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

struct Workspace {
    std::string directory;
    bool ready = false;
    Workspace()
    {
        char pattern[] = "/tmp/pavo_bench_XXXXXX";
        if (!mkdtemp(pattern)) return;
        directory = pattern;
        const std::string command = "pngtopnm " + std::string(PAVO_TEST_DATA) +
                                    "/convert/chelsea.png 2>/dev/null | pamscale -xsize 512 -ysize 486 2>/dev/null"
                                    " | ppmtotga -rgb -norle > " + directory + "/PIC.TGA 2>/dev/null";
        ready = std::system(command.c_str()) == 0;
    }
    ~Workspace()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// A booted machine with the photograph open in the file reader and the
// views of a picture read from its file.
bool open_photograph()
{
    if (!workspace().ready) return false;
    MachineConfig config;
    config.start_directory = workspace().directory;
    machine_boot(config);
    reset_program_state();
    set_picture_name("PIC.TGA");
    set_picture_chosen(true);
    run_state.board_active = 0;
    static ColourMap colour_map;
    if (picture_open(picture_name(), colour_map) != 0) return false;
    view_scale = draw_scale = 1.0;
    reset_views();
    source_window = ViewRect{0, 0, 511, 485};
    recompute_views();
    reset_draw_windows();
    return true;
}

void convert_mode(benchmark::State& state)
{
    if (!open_photograph()) {
        state.SkipWithError("no test picture (netpbm missing?)");
        return;
    }
    settings.display_mode = DisplayMode(int16_t(state.range(0)));
    set_color_option(ColorOption(int16_t(state.range(1))));
    for (auto _ : state) {
        set_color_option(ColorOption(int16_t(state.range(1))));
        if (convert_picture(conversion_job()).end != ConversionEnd::DONE) state.SkipWithError("the conversion did not finish");
    }
    state.SetLabel(std::string("mode ") + std::to_string(state.range(0)) +
                   (state.range(1) == 0 ? " optimised" : " default palette"));
}

// Every mode with the batch default (OPTIMIZE PALETTE), the VGA modes also with the default palette.
BENCHMARK(convert_mode)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0}})
    ->Args({5, 1})->Args({6, 1})->Args({7, 1})->Args({8, 1})->Args({9, 1})
    ->Unit(benchmark::kMillisecond);

// The 256-colour search of every 15-bit colour, without the cache.
void nearest_colour_256(benchmark::State& state)
{
    machine_boot(MachineConfig{});
    reset_program_state();
    settings.display_mode = DisplayMode(8);
    set_color_option(ColorOption(1));
    set_default_palette();
    build_colour_lists(256);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int c = 0; c < 32768; ++c)
            sum += nearest_colour(uint8_t(2 * (c >> 10)), uint8_t(2 * ((c >> 5) & 31)), uint8_t(2 * (c & 31)), 256);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 32768);
}
BENCHMARK(nearest_colour_256)->Unit(benchmark::kMillisecond);

// The histogram and the selection of 256 colours from the photograph.
void optimise_palette_256(benchmark::State& state)
{
    if (!open_photograph()) {
        state.SkipWithError("no test picture (netpbm missing?)");
        return;
    }
    settings.display_mode = DisplayMode(8);
    set_display_mode();
    for (auto _ : state) {
        clear_colour_cache();
        optimise_vga_palette(256);
    }
}
BENCHMARK(optimise_palette_256)->Unit(benchmark::kMillisecond);

}  // namespace

// The progress marks of the conversions go to the standard output; the
// table goes to the standard error, so `> /dev/null` leaves only the table.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
