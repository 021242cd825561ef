// The whole batch run of the pavo program, as a user starts it, beside
// ImageMagick doing the same job, and the peak memory of both:
//
//   pavo PIC.TGA M10 F3     read an 800 x 600 photograph, optimise a 256-colour
//                           palette, convert to the 800 x 600 mode, write the GIF
//   convert PIC.TGA -resize 800x600 -dither FloydSteinberg -colors 256 out.gif
//
// and every mode's batch run of a 512 x 486 photograph (GIF output), and a
// 4000 x 3000 photograph for the peak memory. Each run is a child process
// (headless, PAVO_DISPLAY=none); its wall time is the benchmark's time and
// its peak resident memory the counter peak_MB.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Workspace {
    std::string directory;
    bool ready = false;
    Workspace()
    {
        char pattern[] = "/tmp/pavo_batch_XXXXXX";
        if (!mkdtemp(pattern)) return;
        directory = pattern;
        ready = make("PIC.TGA", 800, 600) && make("P512.TGA", 512, 486) && make("BIG.TGA", 4000, 3000);
    }
    ~Workspace()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    // The test photograph scaled with netpbm into an uncompressed 24-bit TARGA file.
    bool make(const std::string& name, int width, int height) const
    {
        const std::string command = "pngtopnm " + std::string(PAVO_TEST_DATA) +
                                    "/convert/chelsea.png 2>/dev/null | pamscale -xsize " + std::to_string(width) +
                                    " -ysize " + std::to_string(height) + " 2>/dev/null | ppmtotga -rgb -norle > " +
                                    directory + "/" + name + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
};

// Runs `args` in the workspace directory with the headless front end.
ChildRun run(const std::vector<std::string>& args)
{
    ChildRun result;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = {"PAVO_DISPLAY=none", "PATH=" + std::string(std::getenv("PATH") ?: "/usr/bin:/bin")};
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, workspace().directory.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_mb = usage.ru_maxrss / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void timed_runs(benchmark::State& state, const std::vector<std::string>& args)
{
    if (!workspace().ready) {
        state.SkipWithError("no test pictures (netpbm missing?)");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const ChildRun r = run(args);
        if (!r.ok) {
            state.SkipWithError(("the run failed: " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peak_mb);
    }
    state.counters["peak_MB"] = peak;
}

void pavo_800x600_gif(benchmark::State& state)
{
    timed_runs(state, {PAVO_BINARY, "PIC.TGA", "M10", "F3"});
}
BENCHMARK(pavo_800x600_gif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void imagemagick_800x600_gif(benchmark::State& state)
{
    timed_runs(state, {"convert", "PIC.TGA", "-resize", "800x600", "-dither", "FloydSteinberg", "-colors", "256", "out.gif"});
}
BENCHMARK(imagemagick_800x600_gif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Display modes 0..10 are the switches M1..M11.
void pavo_512x486_mode(benchmark::State& state)
{
    timed_runs(state, {PAVO_BINARY, "P512.TGA", "M" + std::to_string(state.range(0) + 1), "F3"});
    state.SetLabel("mode " + std::to_string(state.range(0)));
}
BENCHMARK(pavo_512x486_mode)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void pavo_4000x3000_gif(benchmark::State& state)
{
    timed_runs(state, {PAVO_BINARY, "BIG.TGA", "M10", "F3"});
}
BENCHMARK(pavo_4000x3000_gif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void imagemagick_4000x3000_gif(benchmark::State& state)
{
    timed_runs(state, {"convert", "BIG.TGA", "-resize", "800x600", "-dither", "FloydSteinberg", "-colors", "256", "out.gif"});
}
BENCHMARK(imagemagick_4000x3000_gif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
