// The emulated display hardware under the program's pixel routines: one
// put_pixel and one get_pixel of every pixel of the screen, in each display
// mode (and each Super VGA chip), row after row as the converters and the
// GIF writer go. The routines are the program's own (write mode 2 and bank
// selection through the ports, the BIOS dot services); what this measures is
// the cost of the emulated bus, ports and adapters beneath them.
//
//   build/benchmarks/bench_pixel                    every mode
//   build/benchmarks/bench_pixel --benchmark_filter='/9/'   the 800 x 600 mode
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "platform/machine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr const char* CHIPS[3] = {"Video7", "Tseng", "Paradise"};

bool enter_mode(benchmark::State& state)
{
    machine_boot(MachineConfig{});
    reset_program_state();
    settings.display_mode = DisplayMode(int16_t(state.range(0)));
    settings.expanded_vga = Chip(int16_t(state.range(1)));
    state.SetLabel("mode " + std::to_string(state.range(0)) +
                   (state.range(0) >= 7 && state.range(0) <= 9 ? std::string(" ") + CHIPS[state.range(1)] : ""));
    if (set_display_mode() != 1) {
        state.SkipWithError("set_display_mode failed");
        return false;
    }
    return true;
}

int64_t screen_pixels() { return int64_t(screen_max_x + 1) * (screen_max_y + 1); }

void put_every_pixel(benchmark::State& state)
{
    if (!enter_mode(state)) return;
    for (auto _ : state)
        for (int16_t y = 0; y <= screen_max_y; ++y)
            for (int16_t x = 0; x <= screen_max_x; ++x) put_pixel(x, y, int16_t((x ^ y) & 0xFF));
    state.SetItemsProcessed(state.iterations() * screen_pixels());
}

void get_every_pixel(benchmark::State& state)
{
    if (!enter_mode(state)) return;
    for (int16_t y = 0; y <= screen_max_y; ++y)
        for (int16_t x = 0; x <= screen_max_x; ++x) put_pixel(x, y, int16_t((x ^ y) & 0xFF));
    for (auto _ : state) {
        unsigned sum = 0;
        for (int16_t y = 0; y <= screen_max_y; ++y)
            for (int16_t x = 0; x <= screen_max_x; ++x) sum += unsigned(get_pixel(x, y));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * screen_pixels());
}

// Modes 0..10; the Super VGA modes 7, 8, 9 on each chip (0 Video7, 1 Tseng, 2 Paradise).
void every_mode(benchmark::internal::Benchmark* b)
{
    for (int mode = 0; mode <= 10; ++mode) {
        if (mode >= 7 && mode <= 9)
            for (int chip = 0; chip < 3; ++chip) b->Args({mode, chip});
        else
            b->Args({mode, 0});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(put_every_pixel)->Apply(every_mode);
BENCHMARK(get_every_pixel)->Apply(every_mode);

}  // namespace

BENCHMARK_MAIN();
