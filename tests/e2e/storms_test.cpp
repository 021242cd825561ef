// The control screen under a storm of input: scripts of thousands of random
// keys, clicks, held buttons and moves, each of which must end by itself
// (EXIT, or the run noticing that no more input can come), never by a crash
// or a loop that runs for ever.
//
// ctest runs a few storms; PAVO_STORMS=N runs N (tools/storms.sh runs 300
// under the sanitizers), PAVO_STORM_SEED=S starts from another seed.
#include "pavo_process.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pavo_test;

namespace {

// A small 24-bit TARGA.
std::string targa(int width, int height, int seed)
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(width);
    t[14] = char(height);
    t[16] = 24;
    for (int i = 0; i < width * height; ++i) t += {char(i * 7 + seed), char(i * 3 + seed * 5), char(i + seed * 11)};
    return t;
}

// A directory with enough pictures that the list scrolls.
void fill_picture_directory(const fs::path& directory)
{
    for (int i = 0; i < 14; ++i) write_file(directory / ("P" + std::to_string(i) + ".TGA"), targa(16, 12, i));
}

struct Outcome {
    bool ended = false;   // by itself, within the time given
    int status = -1;
    std::string errors;
};

// Runs pavo's control screen (no card) with `script`, waiting at most
// `seconds` of real time before it counts as hung (and is killed).
Outcome run_script(const fs::path& directory, const std::string& script, double seconds)
{
    write_file(directory / "storm.scr", script);
    Process p = pavo(directory, {"/F"}, {"PAVO_SCRIPT=" + (directory / "storm.scr").string()}, Given::nothing);
    p.errors_file = directory / "errors.txt";
    Running run(p);
    Outcome outcome;
    outcome.ended = run.wait_for_end(seconds);
    if (outcome.ended) outcome.status = run.status();
    run.finish(0);   // killed, when it hangs
    outcome.errors = read_file(p.errors_file);
    return outcome;
}

// Button cells of the control screen, as pointer pixels (8 to a cell).
int cell_x(int column) { return column * 8; }
int cell_y(int row) { return row * 8; }

// A storm of 2,000 to 3,000 events from `seed`: keys (characters, named
// keys, runs of typing longer than the type-ahead), clicks anywhere and on
// the scroll arrows, buttons held down across keys and waits, moves, and
// short waits. It never clicks EXIT on purpose, so most storms run to their
// end and then meet the end of input.
std::string storm(uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    static const char* const KEYS[] = {"Enter", "Esc", "Tab", "Backspace", "Up", "Down", "Left", "Right", "Home",
                                       "End", "PgUp", "PgDn", "Ins", "Del", "F1", "F2", "F10", "Space", "a",
                                       "s", "A", "S", "y", "n", "1", "9", "x", "q", "Alt-X", "Ctrl-Left"};
    std::ostringstream out;
    // The control screen is up after the logo's pause.
    out << "wait 200\n";
    const int events = 2000 + pick(1001);
    bool held = false;
    for (int i = 0; i < events; ++i) {
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: out << "key " << KEYS[pick(int(std::size(KEYS)))] << "\n"; break;
        case 3: {
            // More keys than the type-ahead holds, at once.
            out << "key";
            for (int k = 0, n = 10 + pick(20); k < n; ++k) out << " " << KEYS[pick(int(std::size(KEYS)))];
            out << "\n";
            i += 10;
            break;
        }
        case 4: out << "click " << pick(640) << " " << pick(200) << "\n"; break;
        case 5:
            // A scroll arrow of the picture list (rows 8 and 16, column 22).
            out << "move " << cell_x(22) << " " << cell_y(pick(2) ? 8 : 16) << "\n";
            break;
        case 6: out << (held ? "release" : "press") << "\n", held = !held; break;
        case 7: out << "move " << pick(640) << " " << pick(200) << "\n"; break;
        case 8: out << "move by " << pick(81) - 40 << " " << pick(41) - 20 << "\n"; break;
        case 9: out << "wait " << pick(6) << "\n"; break;
        case 10: out << "type \"" << char('A' + pick(26)) << char('0' + pick(10)) << ".TGA\"\n"; break;
        default: out << "wait " << pick(40) << "\n"; break;
        }
    }
    return out.str();
}

int storms_to_run()
{
    const char* n = std::getenv("PAVO_STORMS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 4;
}

uint32_t first_seed()
{
    const char* s = std::getenv("PAVO_STORM_SEED");
    return s ? uint32_t(std::strtoul(s, nullptr, 10)) : 29u;
}

// Exit statuses a storm may end with: EXIT (0), "y" to the quit question
// of a PAVO.PRM word it does not know (1: a storm can type a blank into the
// picture path, and the next run reads the path as two words), a save
// refused (5), or the run stopped because it waits for input that cannot
// come (3).
bool ended_well(const Outcome& o)
{
    return o.ended && (o.status == 0 || o.status == 1 || o.status == 3 || o.status == 5);
}

}  // namespace

// A button held on a scroll arrow, and while its loop runs (it reads no
// keys) more keys come than the type-ahead holds: the script's clock goes
// on all the same, to the release and to the end.
TEST(Storms, AHeldButtonWithAFullTypeAheadEndsLikeAnyOtherWait)
{
    std::string twenty_keys = "key";
    for (int i = 0; i < 20; ++i) twenty_keys += " x";
    const std::string on_arrow = "move " + std::to_string(cell_x(22)) + " " + std::to_string(cell_y(16)) + "\n";
    const std::string exit_click = "click " + std::to_string(cell_x(70)) + " " + std::to_string(cell_y(24)) + "\n";
    struct Case {
        const char* what;
        std::string script;
        int status;
    } cases[] = {
        {"released after the keys: EXIT is reached",
         "wait 200\n" + on_arrow + "press\nwait 5\n" + twenty_keys + "\nwait 30\nrelease\nwait 30\n" + exit_click, 0},
        {"held to the script's end: the run stops, waiting for input",
         "wait 200\n" + on_arrow + "press\nwait 5\n" + twenty_keys + "\nwait 30\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory d;
        fill_picture_directory(d.path);
        const Outcome o = run_script(d.path, c.script, 60);
        ASSERT_TRUE(o.ended) << "the run did not end by itself";
        EXPECT_EQ(o.status, c.status) << o.errors;
    }
}

TEST(Storms, RandomStormsOfInputEndByThemselves)
{
    const int count = storms_to_run();
    const uint32_t seed = first_seed();
    ScratchDirectory d;
    fill_picture_directory(d.path);
    int by_exit = 0, by_end_of_input = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t s = seed + uint32_t(i);
        SCOPED_TRACE("storm seed " + std::to_string(s));
        // Earlier storms leave their settings in PAVO.PRM for the next.
        const std::string settings = fs::exists(d.path / "PAVO.PRM") ? read_file(d.path / "PAVO.PRM") : "(none)";
        const Outcome o = run_script(d.path, storm(s), 120);
        EXPECT_TRUE(ended_well(o)) << (o.ended ? "status " + std::to_string(o.status) : std::string("hung")) << "\n"
                                   << o.errors.substr(0, 2000) << "PAVO.PRM before the run: " << settings;
        if (o.status == 0) ++by_exit;
        if (o.status == 3) ++by_end_of_input;
        // What a storm wrote (outputs, PAVO.PRM) stays; its pictures are put back.
        fill_picture_directory(d.path);
    }
    std::printf("%d storms: %d ended by EXIT, %d at the end of input, %d otherwise\n", count, by_exit, by_end_of_input,
                count - by_exit - by_end_of_input);
    std::fflush(stdout);
}
