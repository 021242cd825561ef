// Writing the GIF of a full 800 x 600 x 256 screen (target: under 20 ms):
// every pixel read back through get_pixel and the chip's bank switching,
// then LZW-compressed and written to a file on drive C:.
#include "convert/converter.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "output/gif_writer.h"
#include "platform/machine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A noisy screen: smooth gradients with noise in every pixel, so the string
// table fills and restarts often (strings of two or three pixels); or, with
// `smooth`, noise in one pixel of 32, which compresses as a converted
// photograph does (strings of a dozen pixels and more).
void paint_screen(bool smooth)
{
    for (int y = 0; y <= screen_max_y; ++y)
        for (int x = 0; x <= screen_max_x; ++x) {
            uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            h ^= h >> 15;
            const int noise = smooth ? ((h & 31) == 0 ? int(h >> 5 & 7) : 0) : int(h & 7);
            const int shade = smooth ? x / 16 + y / 12 : x / 4 + y / 3;
            put_pixel(int16_t(x), int16_t(y), int16_t((shade + noise) & 0xFF));
        }
}

void gif_800x600(benchmark::State& state)
{
    char pattern[] = "/tmp/pavo_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    MachineConfig config;
    config.drives = std::string("C=") + pattern;
    machine_boot(config);
    reset_program_state();
    settings.display_mode = DisplayMode(9);
    settings.expanded_vga = Chip(int16_t(state.range(0)));
    set_display_mode();
    paint_screen(state.range(1) != 0);
    ConversionResult drew{};
    drew.saved = saved_rectangle(800, -1);
    for (auto _ : state) {
        if (write_gif(drew, "BENCH.GIF") != 0) state.SkipWithError("write_gif failed");
    }
    std::error_code ignored;
    state.SetLabel(std::to_string(std::filesystem::file_size(std::filesystem::path(pattern) / "BENCH.GIF", ignored)) + " bytes");
    std::filesystem::remove_all(pattern, ignored);
}

// Chip 0 Video7, 1 Tseng, 2 Paradise; screen 0 noisy, 1 smooth.
BENCHMARK(gif_800x600)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
