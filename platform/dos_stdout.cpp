// The standard output: DOS writes it to the screen through the BIOS
// teletype; headless, the same text reaches the process's standard output,
// and a front end on the host's terminal may take it over instead.
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

DosStdoutHook stdout_hook = nullptr;
// The text last written to the process's standard output did not end its line.
bool host_line_open = false;
// The same for the text last given to the hook.
bool hook_line_open = false;

void install_stdout(const MachineConfig&)
{
    stdout_hook = nullptr;
    hook_line_open = false;
}

PAVO_DEVICE(40, "dos standard output", install_stdout);

}  // namespace

void dos_set_stdout_hook(DosStdoutHook hook) { stdout_hook = hook; }

void dos_write_stdout(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // DOS console output turns a line feed into carriage return + line feed.
        if (text[i] == '\n') bios_teletype('\r');
        bios_teletype(text[i]);
    }
    if (stdout_hook) {
        stdout_hook(text, length);
        if (length) hook_line_open = text[length - 1] != '\n';
    } else if (machine_config().display == "none") {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
        if (length) host_line_open = text[length - 1] != '\n';
    }
}

// A note is for the person at the host, not part of the PC's screen: it goes
// where the standard output's text goes, on a line of its own; with a front
// end that shows the screen and takes no text, to the process's standard output.
void dos_host_note(const char* text)
{
    if (stdout_hook) {
        std::string line = hook_line_open ? "\n" : "";
        line += text;
        line += '\n';
        stdout_hook(line.data(), line.size());
        hook_line_open = false;
        return;
    }
    dos_stdout_finish_line();
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void dos_stdout_finish_line()
{
    if (!host_line_open) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    host_line_open = false;
}

int dos_vprintf(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return n;
    std::vector<char> text(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    dos_write_stdout(text.data(), size_t(n));
    return n;
}

int dos_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = dos_vprintf(format, args);
    va_end(args);
    return n;
}
