// The window's sharp scaling of the PC's picture onto its 4:3 panel, done
// once for every redraw in which the picture changed (at most 25 a second,
// while a conversion draws): each mode's resolution onto the three panel
// sizes the window opens with, and onto a full HD screen.
//
//   build/benchmarks/bench_window_scale
#include "platform/window_frontend.h"

#include <benchmark/benchmark.h>

namespace {

void sharp_scale_picture(benchmark::State& state)
{
    RgbImage picture;
    picture.width = int(state.range(0));
    picture.height = int(state.range(1));
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t(i * 37);
    const int panel_h = int(state.range(2)), panel_w = panel_h * 4 / 3;
    for (auto _ : state) benchmark::DoNotOptimize(sharp_scale(picture, panel_w, panel_h));
    state.SetLabel(std::to_string(picture.width) + " x " + std::to_string(picture.height) + " onto " +
                   std::to_string(panel_w) + " x " + std::to_string(panel_h));
}
BENCHMARK(sharp_scale_picture)
    ->ArgsProduct({{320}, {200}, {480, 720, 960, 1080}})
    ->ArgsProduct({{640}, {480}, {480, 720, 960, 1080}})
    ->ArgsProduct({{720}, {400}, {480, 720, 960, 1080}})
    ->ArgsProduct({{800}, {600}, {480, 720, 960, 1080}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
