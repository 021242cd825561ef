// The "none" front end: nothing is shown. Text the program prints reaches the
// process's standard output (the DOS standard output does that when the
// display is "none"); a script, if any, is the only input, and tones are
// recorded by the speaker without being played.
//
// A batch run started at a terminal (standard input and output both one)
// still has a person in front of it who can answer its questions ("Would you
// like to quit now ? (y/n)") and press S or Ins during a conversion: their
// keys are read from standard input. The terminal is switched to reading
// single keys without echo only while the program looks for a key, and put
// back as it was as soon as a key has been read and when the run ends.
#include "platform/cleanup.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace {

struct Terminal {
    bool present = false;      // standard input and output are a terminal
    bool keys_mode = false;    // single keys without echo are on
    termios saved{};
};

Terminal terminal;

void restore_terminal()
{
    if (!terminal.keys_mode) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
    terminal.keys_mode = false;
}

// A signal that ends the run while single keys are on gives the terminal
// back as it was (tcsetattr is safe in a signal handler).
void restore_on_signal()
{
    if (terminal.keys_mode) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
}

bool enter_keys_mode()
{
    if (terminal.keys_mode) return true;
    if (tcgetattr(STDIN_FILENO, &terminal.saved) != 0) return false;
    termios keys = terminal.saved;
    keys.c_lflag &= tcflag_t(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    cleanup_add_hook(restore_on_signal);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return false;
    terminal.keys_mode = true;
    return true;
}

void open_front_end()
{
    terminal = Terminal{};
    terminal.present = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

void close_front_end() { restore_terminal(); }

void service(int wait_ms)
{
    if (!terminal.present || !enter_keys_mode()) return;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, wait_ms) <= 0 || !(in.revents & POLLIN)) return;
    uint8_t bytes[64];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
        // The terminal has gone (end of file): nobody can type any more.
        restore_terminal();
        terminal.present = false;
        return;
    }
    // The same decoder as the terminal front end's: keys as the terminal sends them.
    std::string_view rest(reinterpret_cast<const char*>(bytes), size_t(n));
    while (!rest.empty()) {
        const TerminalInput input = terminal_decode(rest, true);
        if (input.length == 0) break;
        if (input.kind == TerminalInputKind::key) keyboard_type(input.key);
        rest.remove_prefix(input.length);
    }
    restore_terminal();
}

bool has_input() { return terminal.present; }

const FrontEnd HEADLESS{"none", open_front_end, close_front_end, service, has_input, nullptr};

PAVO_FRONTEND(HEADLESS);

}  // namespace
