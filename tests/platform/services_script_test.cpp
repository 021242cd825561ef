// Scripted runs: the script's format, its timing, dumps, and a whole
// headless run of a small program through the machine.
#include "machine_fixture.h"

#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/script.h"
#include "platform/winlib.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks scripted input from the text of a script to its effect on a running program. Parsed
// events are flattened by summary into lines that can be compared with a table. The timing tests
// boot a machine from a script kept in a TempDir and read keys, mouse and clock directly. The
// headless tests go through run_scripted, which hands the script to typing_program by way of the
// environment and gives back its exit status and messages. Tests that boot a scripted machine
// finish with a plain fresh_machine, so the script does not carry over into the next test.
std::string summary(const std::vector<ScriptEvent>& events)
{
    std::string s;
    for (const ScriptEvent& e : events) {
        char text[128];
        // Event times are in microseconds, so a whole tick may come back slightly off; adding 0.5
        // before the cast rounds to the nearest, and 9.99 prints as 10.
        uint32_t tick = uint32_t(double(e.time_us) * TICKS_PER_SECOND / 1e6 + 0.5);
        switch (e.action) {
        case ScriptAction::key: std::snprintf(text, sizeof text, "key %04X", e.key); break;
        case ScriptAction::move: std::snprintf(text, sizeof text, "move %d %d", e.x, e.y); break;
        case ScriptAction::move_by: std::snprintf(text, sizeof text, "move by %d %d", e.x, e.y); break;
        case ScriptAction::press: std::snprintf(text, sizeof text, "press"); break;
        case ScriptAction::release: std::snprintf(text, sizeof text, "release"); break;
        case ScriptAction::dump: std::snprintf(text, sizeof text, "dump %s %s", e.dump.c_str(), e.path.c_str()); break;
        case ScriptAction::end: std::snprintf(text, sizeof text, "end"); break;
        }
        s += text + std::string(" @") + std::to_string(tick) + "\n";
    }
    return s;
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/pavo-script-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Removes the directory with everything in it, so a dump has to be read back while its TempDir
    // is still in scope.
    ~TempDir() { fs::remove_all(path); }
    // With no text the path is returned but no file is created. That serves both for dumps the run
    // will write and for a script that is meant to be missing.
    std::string file(const std::string& name, const std::string& text = "") const
    {
        std::string p = (path / name).string();
        if (!text.empty()) std::ofstream(p) << text;
        return p;
    }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

MachineConfig scripted(const std::string& script)
{
    MachineConfig config;
    config.script = script;
    return config;
}

// The small program of the scripted runs: a line to type into, in white on
// red, on a blue screen; Enter starts the next line, Esc ends; a left click
// puts a star at the pointer's cell.
int typing_program(int, char**)
{
    win_set_text_mode(3);
    win_clear(WHITE, BLUE);
    win_print(0, 0, "Type:", YELLOW, BLUE);
    mouse_function(0);
    int row = 0, column = 6;
    for (;;) {
        // The program polls and never blocks in a read. While no key waits it asks for left
        // presses, and because that call clears the count, one click draws one star.
        if (!win_key_waiting()) {
            Regs m = mouse_function(5, MOUSE_LEFT);
            // Mouse positions are in pixels and cells are 8 by 8, so a click at 320, 96 lands in
            // column 40 of row 12.
            if (m.bx) win_print(m.dx / 8, m.cx / 8, "*", LIGHTGREEN, BLACK);
            continue;
        }
        int key = win_key_read();
        if (key == 0x1B) return 0;
        if (key == 0x0D) {
            ++row;
            column = 0;
            continue;
        }
        char text[2] = {char(key), 0};
        win_print(row, column++, text, WHITE, RED);
    }
}

// Runs the typing program headless through the machine, as the pavo
// command runs the program, with `script` as PAVO_SCRIPT.
int run_scripted(const std::string& script, std::string& said)
{
    setenv("PAVO_SCRIPT", script.c_str(), 1);
    setenv("PAVO_DISPLAY", "none", 1);
    char name[] = "typing";
    char* argv[] = {name, nullptr};
    // Standard error is captured only around the run, so said holds just what the machine and the
    // program wrote there.
    testing::internal::CaptureStderr();
    int status = machine_run_program(1, argv, typing_program);
    said = testing::internal::GetCapturedStderr();
    unsetenv("PAVO_SCRIPT");
    unsetenv("PAVO_DISPLAY");
    return status;
}

}  // namespace

TEST(ScriptFormat, LinesBecomeTimedEvents)
{
    struct Case {
        const char* script;
        const char* events;
    };
    // Waits add up and the closing end event carries the total: wait 3 and wait 4 give end @7.
    // Keys with no wait between them share a tick. A # inside quotes is text, while outside it
    // starts a comment. A dump's file name keeps its inner spaces but loses those around it, and
    // the carriage return too.
    const Case cases[] = {
        {"", "end @0\n"},
        {"key Enter\nwait 10\nkey F1 Alt-F6 Ins\n",
         "key 1C0D @0\nkey 3B00 @10\nkey 6D00 @10\nkey 5200 @10\nend @10\n"},
        {"  # a comment\n\nKEY r   # the R key\nwait 3\nwait 4\n", "key 1372 @0\nend @7\n"},
        {"type \"Hi #1\"\n", "key 2348 @0\nkey 1769 @0\nkey 3920 @0\nkey 0423 @0\nkey 0231 @0\nend @0\n"},
        {"type \"a\\\"b\"\n", "key 1E61 @0\nkey 2822 @0\nkey 3062 @0\nend @0\n"},
        {"key 0x1C0D 0x52\n", "key 1C0D @0\nkey 0052 @0\nend @0\n"},
        {"move 100 50\nwait 1\nmove by -8 16\npress\nrelease\n",
         "move 100 50 @0\nmove by -8 16 @1\npress @1\nrelease @1\nend @1\n"},
        {"click 24 24\nwait 2\nclick\n", "move 24 24 @0\npress @0\nrelease @0\npress @2\nrelease @2\nend @2\n"},
        {"wait 5\ndump text  my screen.txt \ndump display shot.png\r\n",
         "dump text my screen.txt @5\ndump display shot.png @5\nend @5\n"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        ASSERT_TRUE(script_parse(c.script, events, error)) << c.script << ": " << error;
        EXPECT_EQ(summary(events), c.events) << c.script;
    }
}

TEST(ScriptFormat, BadLinesAreReportedWithTheirNumberAndReason)
{
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"jump 3\n", "line 1: \"jump\" is not a script command"},
        {"key Enter\nkey F11\n", "line 2: \"F11\" is not a key"},
        {"key\n", "line 1: key needs the name or code of a key"},
        {"key 0x10000\n", "line 1: \"0x10000\" is not a key"},
        {"\n\nwait ten\n", "line 3: wait needs a number of ticks"},
        {"wait -1\n", "line 1: wait needs a number of ticks"},
        {"wait 5 6\n", "line 1: unexpected \"6\" after wait"},
        {"move 10\n", "line 1: move needs two whole numbers (0 or more)"},
        {"move -1 5\n", "line 1: move needs two whole numbers (0 or more)"},
        {"move by x 5\n", "line 1: move by needs two whole numbers"},
        {"click 5\n", "line 1: click needs two whole numbers"},
        {"press now\n", "line 1: unexpected \"now\" after press"},
        {"type hello\n", "line 1: type needs its text in double quotes"},
        {"type \"hello\n", "line 1: the text of type has no closing double quote"},
        {"dump text\n", "line 1: dump needs what to dump and a file name"},
        {"dump screen out.txt\n", "line 1: there is no dump called \"screen\""},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(script_parse(c.script, events, error)) << c.script;
        // rfind with position 0 only matches at the start, so the table may give the beginning of
        // a message and leave out the examples that follow it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
        // A failed parse hands over no events, not even the good Enter that comes before the bad
        // F11.
        EXPECT_TRUE(events.empty());
    }
}

TEST(ScriptedRun, ABadLineStopsTheBootBeforeAnythingHappens)
{
    TempDir dir;
    std::string script = dir.file("bad.script", "key Enter\nwait 2\nkey Escc\n");
    try {
        fresh_machine(scripted(script));
        FAIL() << "the boot went on";
    } catch (const MachineFault& fault) {
        EXPECT_EQ(std::string(fault.what()), "PAVO_SCRIPT " + script +
                                                 " line 3: \"Escc\" is not a key (a character, a name such as "
                                                 "Enter, F1, Alt-F3, Ins, or a code such as 0x1C0D)");
    }
    // No text was given, so the file does not exist, and the boot must fail for that as well.
    EXPECT_THROW(fresh_machine(scripted(dir.file("missing.script"))), MachineFault);
    fresh_machine();
}

TEST(ScriptedRun, KeysArriveAtTheirTimesAndAWaitingReadMovesTheClockOn)
{
    TempDir dir;
    fresh_machine(scripted(dir.file("t.script", "wait 20\nkey a\nwait 30\nkey b\n")));
    // Nothing is due before tick 20, so the poll finds no key; the read that follows moves the
    // clock there by itself.
    EXPECT_FALSE(win_key_waiting());
    EXPECT_EQ(win_key_read(), 'a');
    EXPECT_EQ(bios_ticks(), 20u);
    // The wait runs from tick 20 to tick 60, and b is due at 20 + 30 = 50.
    win_wait_ticks(40);                       // b arrives during the wait and waits in the buffer
    EXPECT_EQ(bios_ticks(), 60u);
    EXPECT_EQ(win_key_peek(), 'b');
    EXPECT_EQ(win_key_read(), 'b');
    EXPECT_TRUE(input_ended());
    fresh_machine();
}

TEST(ScriptedRun, KeysWaitForRoomInTheBufferAndKeepTheirOrder)
{
    TempDir dir;
    fresh_machine(scripted(dir.file("t.script", "type \"abcdefghijklmnopqrstuvwxyz\"\nwait 1\nkey Enter\n")));
    win_wait_ticks(5);
    // All 26 letters are due at tick 0 but only 15 fit; the other 11 are held back, and Enter, due
    // at tick 1, has to stay behind them.
    EXPECT_EQ(keyboard_buffered(), 15);
    std::string typed;
    // Each read makes room for a held key. The loop ends on Enter, so an Enter that overtook a
    // letter would cut the string short.
    for (int key; (key = win_key_read()) != 0x0D;) typed += char(key);
    EXPECT_EQ(typed, "abcdefghijklmnopqrstuvwxyz");
    fresh_machine();
}

TEST(ScriptedRun, MouseEventsReachTheDriver)
{
    TempDir dir;
    fresh_machine(scripted(dir.file("t.script", "move 100 50\nwait 1\npress\nwait 1\nmove by 16 0\nrelease\n")));
    // A reset centres the pointer, so the 96 and 48 read next show that the move of tick 0 takes
    // effect after it. They are 100 and 50 rounded down to whole cells.
    mouse_function(0);
    Regs r = mouse_function(3);
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(r.dx, 48);
    win_wait_ticks(1);
    EXPECT_EQ(mouse_function(3).bx, 1);       // held
    win_wait_ticks(1);
    r = mouse_function(5, MOUSE_LEFT);
    EXPECT_EQ(r.ax, 0);                       // released
    EXPECT_EQ(r.bx, 1);
    // The press position is kept from the moment of the press, before the move by 16. The pointer
    // itself is then at 116, reported as 112.
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(mouse_function(3).cx, 112);
    fresh_machine();
}

TEST(ScriptedRun, AHeadlessRunTypesIntoTheScreenAndDumpsIt)
{
    TempDir dir;
    std::string dump = dir.file("screen.txt");
    std::string shot = dir.file("screen.png");
    // The typing happens at tick 0, the click at tick 5 and the dumps at tick 7. Esc comes last
    // because it ends the program, and the dumps need its screen.
    std::string script = dir.file("typing.script",
                                  "# type two lines, click once, look at the screen\n"
                                  "type \"Hi there\"\n"
                                  "key Enter\n"
                                  "wait 5\n"
                                  "type \"ok\"\n"
                                  "click 320 96\n"
                                  "wait 2\n"
                                  "dump text " + dump + "\n"
                                  "dump display " + shot + "\n"
                                  "key Esc\n");
    std::string said;
    EXPECT_EQ(run_scripted(script, said), 0);
    EXPECT_EQ(said, "");

    std::string expected = "PAVO text screen: mode 03h, 80 x 25\n";
    std::string blank(80, ' ');
    // "Type: Hi there" is 14 characters long, so the rest of the blank row fills the line to 80.
    expected += "Type: Hi there" + blank.substr(14) + "\n";
    expected += "ok" + blank.substr(2) + "\n";
    for (int r = 2; r < 25; ++r) expected += (r == 12 ? blank.substr(0, 40) + "*" + blank.substr(41) : blank) + "\n";
    // Builds one colour digit per cell. In the first row 5 + 1 + 8 + 66 make 80: the label, the
    // gap the program never prints to, the typed text and the untouched rest.
    auto colours = [&](char type, char text, char star) {
        std::string rows;
        rows += std::string(5, type) + std::string(1, 'F') + std::string(8, text) + std::string(66, 'F') + "\n";
        rows += std::string(2, text) + std::string(78, 'F') + "\n";
        for (int r = 2; r < 25; ++r) rows += (r == 12 ? std::string(40, 'F') + star + std::string(39, 'F') : std::string(80, 'F')) + "\n";
        return rows;
    };
    std::string background = colours('1', '4', '0');
    // F stands for the cleared cells, white in the foreground block. In the background block they
    // are blue, and none of the digits passed in is F, so only cleared cells change.
    for (char& c : background) if (c == 'F') c = '1';
    expected += "foreground\n" + colours('E', 'F', 'A') + "background\n" + background;
    EXPECT_EQ(read_file(dump), expected);
    // A PNG file begins with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(read_file(shot).substr(1, 3), "PNG");
    fresh_machine();
}

TEST(ScriptedRun, AProgramLeftWaitingAfterTheScriptEndsIsStoppedWithAMessage)
{
    TempDir dir;
    // The typing program only reads when a key is waiting: it polls for ever.
    std::string said;
    // The script has no Esc, so typing_program never returns by itself; the machine has to end it
    // and give a status other than 0.
    EXPECT_NE(run_scripted(dir.file("short.script", "type \"x\"\n"), said), 0);
    EXPECT_NE(said.find("pavo: the program is waiting for input that cannot come"), std::string::npos) << said;
    fresh_machine();
}

TEST(ScriptedRun, ATrailingWaitKeepsInputAliveUntilItsEnd)
{
    TempDir dir;
    fresh_machine(scripted(dir.file("t.script", "key a\nwait 100\n")));
    EXPECT_EQ(win_key_read(), 'a');
    // The last key has been read, but the end event is only due at tick 100, so input still counts
    // as alive.
    EXPECT_FALSE(input_ended());
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_key_read(), 0x1B);          // at tick 100 input ends: Esc
    EXPECT_NE(testing::internal::GetCapturedStderr().find("answer Esc"), std::string::npos);
    EXPECT_EQ(bios_ticks(), 100u);
    fresh_machine();
}

TEST(FrontEnds, AFrontEndThatIsNotBuiltIsReportedAtBoot)
{
    MachineConfig config;
    // The name is put straight into the configuration, past the check on PAVO_DISPLAY, so here the
    // boot itself has to refuse it.
    config.display = "braille";
    EXPECT_THROW(fresh_machine(config), MachineFault);
    fresh_machine();
    EXPECT_STREQ(frontend().name, "none");
}
