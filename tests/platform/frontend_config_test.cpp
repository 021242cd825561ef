// Which front end and which clock a run gets from its environment.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Checks how machine_config_from_env turns environment variables into a display name and a clock
// kind, and how it reports a display name it does not know. An Environment object puts
// PAVO_DISPLAY and PAVO_SCRIPT in place for its own scope and unsets them when it ends. It must
// therefore exist before the configuration is asked for, and each table row gets its own.
struct Environment {
    explicit Environment(const char* display, const char* script = nullptr)
    {
        set("PAVO_DISPLAY", display);
        set("PAVO_SCRIPT", script);
        unsetenv("PAVO_CLOCK");
    }
    ~Environment()
    {
        unsetenv("PAVO_DISPLAY");
        unsetenv("PAVO_SCRIPT");
    }
    static void set(const char* name, const char* value)
    {
        // A null value removes the variable, which is not the same as setting it to an empty
        // string; the 1 replaces a value already there.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
};

TEST(FrontEndChoice, PavoDisplayNamesTheFrontEndAndAPersonGetsTheRealClock)
{
    struct Case {
        const char* display;
        const char* script;
        const char* front_end;
        ClockKind clock;
    };
    const Case cases[] = {
        {"terminal", nullptr, "terminal", ClockKind::real},
        {"window", nullptr, "window", ClockKind::real},
        {"none", nullptr, "none", ClockKind::virtual_time},
        {"terminal", "run.scr", "terminal", ClockKind::virtual_time},   // scripts stay repeatable
    };
    for (const Case& c : cases) {
        Environment e(c.display, c.script);
        std::string error;
        const MachineConfig config = machine_config_from_env(error);
        EXPECT_EQ(error, "") << c.display;
        EXPECT_EQ(config.display, c.front_end);
        EXPECT_EQ(config.clock, c.clock) << c.display;
    }
    Environment e("braille");
    std::string error;
    machine_config_from_env(error);
    EXPECT_NE(error.find("PAVO_DISPLAY must be none, terminal or window"), std::string::npos) << error;
}

TEST(FrontEndChoice, WithoutPavoDisplayOnlyAnInteractiveRunAtATerminalGetsTheTerminal)
{
    Environment e(nullptr);
    std::string error;
    // A batch run is a command-line tool wherever it runs.
    EXPECT_EQ(machine_config_from_env(error, true).display, "none");
    // The expected answer is worked out from the streams the test itself runs on, so it holds both
    // at a terminal and with redirected output.
    const bool at_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    EXPECT_EQ(machine_config_from_env(error, false).display, at_terminal ? "terminal" : "none");
}

}  // namespace
