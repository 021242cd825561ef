// The switch parser shared by the command line and the parameter file.
#include "core/switches.h"

#include "convert/views.h"
#include "core/drive_checks.h"
#include "core/exit_status.h"
#include "core/settings.h"
#include "core/services.h"
#include "display/mode_table.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/winlib.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The text-to-integer conversion of the switches: optional blanks, a sign and
// leading digits; anything after them is ignored and no digits read as 0. A
// number too large for the setting is kept out of range (it is reported like
// any other bad value) rather than wrapping round into a valid one.
long switch_integer(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        if (value < 1000000) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// The text-to-floating-point conversion: sign, digits, a decimal fraction and
// an exponent, as a decimal number only (no hexadecimal, infinity or NaN
// forms), so "B0x5" reads as 0 as it always has.
double switch_decimal(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // Leading zeros are passed over and digits that do not fit are dropped:
    // a whole part that long is far out of range, a fraction that long far
    // below a quarter.
    char number[64];
    size_t n = 0;
    auto keep = [&](char c) {
        if (n + 1 < sizeof number) number[n++] = c;
    };
    auto digits = [&] {
        size_t count = 0;
        for (; std::isdigit(static_cast<unsigned char>(*text)); ++text, ++count) keep(*text);
        return count;
    };
    if (*text == '+' || *text == '-') keep(*text++);
    size_t zeros = 0;
    for (; *text == '0'; ++text) ++zeros;
    size_t whole = zeros + digits();
    size_t fraction = 0;
    if (*text == '.') {
        keep(*text++);
        fraction = digits();
    }
    if (whole + fraction == 0) return 0.0;
    if (*text == 'e' || *text == 'E') {
        const char* exponent = text + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            keep(*text++);
            if (*text == '+' || *text == '-') keep(*text++);
            digits();
        }
    }
    number[n] = '\0';
    return std::strtod(number, nullptr);
}

struct PathSwitch {
    const char* drive_message;
    const char* path_message;
};
constexpr PathSwitch TARGET_SWITCH = {"\nTarget Drive not available.....Ignoring\n",
                                      "\nError in Target Path...........Ignoring\n"};
constexpr PathSwitch PICTURE_SWITCH = {"Picture Drive Not Available....Ignoring\n",
                                       "\nError in Picture Path........Ignoring\n"};

// The O and P switches: the directory is stored as typed and then tested; a
// failed test puts the start directory back. A directory too long for the
// path buffer is refused like an unusable one. True when the directory stands.
bool set_directory(char* path, const char* text, const PathSwitch& messages)
{
    if (std::strlen(text) >= size_t(PATHLENGTH)) {
        std::strcpy(path, run_state.start_dir);
        dos_printf("%s", messages.path_message);
        beep();
        win_wait_ticks(50);
        return false;
    }
    std::strcpy(path, text);
    if (floppy_missing(path)) {
        std::strcpy(path, run_state.start_dir);
        beep();
        dos_printf("%s", messages.drive_message);
        win_wait_ticks(50);
        return false;
    }
    if (!dir_is_writable(path)) {
        std::strcpy(path, run_state.start_dir);
        dos_printf("%s", messages.path_message);
        beep();
        win_wait_ticks(50);
        return false;
    }
    return true;
}

[[noreturn]] void quit_with(const char* message)
{
    exit_status = EXIT_SWITCH_QUIT;
    dos_printf("%s", message);
    beep();
    win_wait_ticks(50);
    exit_program();
}

void ignore_with(const char* message)
{
    dos_printf("%s", message);
    beep();
    win_wait_ticks(50);
}

// The question after an unknown word. Nobody may be at the keyboard (a
// batch run from a script): after 50000 polls the answer "n" is typed for
// the user.
void unrecognised(int number)
{
    beep();
    dos_printf("\nDid not recognize argument number %d after the file name !\n", number);
    dos_printf("Would you like to quit now ? (y/n)\n");
    win_wait_ticks(50);
    for (long polls = 0; !win_key_waiting();)
        if (++polls == 50000) win_key_push('n');
    int key = win_key_read();
    if (key == 'y' || key == 'Y') {
        exit_status = EXIT_SWITCH_QUIT;
        exit_program();
    }
    beep();
    dos_printf("Ignoring argument........continuing\n");
    win_wait_ticks(50);
}

// The Super VGA modes a chip lacks (Tseng: 640x400; Paradise: 800x600, which
// would be entered as 640x480 with 800-wide rows) are refused by name, the
// second switch of the pair whichever order the two come in.
constexpr const char* CHIP_REFUSALS[CHIPS] = {
    nullptr,
    "\nTSENG Extended VGA does not support display selection...ignoring",
    "\nPARADISE Extended VGA does not support display selection...ignoring",
};

// The refusal message of the pair, or nullptr when the chip shows the mode.
const char* chip_refusal(Chip chip, DisplayMode mode)
{
    const int k = chip_index(chip);
    return k >= 0 && mode_row(mode).chip_lacks[size_t(k)] ? CHIP_REFUSALS[size_t(k)] : nullptr;
}

void apply_switch(const char* word, int number)
{
    const char* argument = word + 1;
    switch (word[0]) {
    case 'B':
    case 'b': {
        double v = switch_decimal(argument) * 4.0;
        if (!(v >= -20.0 && v <= 20.0)) quit_with("\nError in bright_adjustment...........quitting");
        set_bright_adjustment(int16_t(v));   // truncates toward zero
        break;
    }
    case 'C':
    case 'c':
        run_state.card_present = TRUE_FLAG;
        run_state.board_active = TRUE_FLAG;
        break;
    case 'D':
    case 'd': {
        long v = switch_integer(argument);
        if (v >= 0 && v < DIFFUSION_STEPS) {
            settings.diffusion_adjustment = int16_t(v);
        } else {
            beep();
            dos_printf("\nError in diffusion_adjustment...........ignoring");
            win_wait_ticks(40);
        }
        break;
    }
    case 'E':
    case 'e':
        if (argument[0] >= '1' && argument[0] <= '3') {
            const Chip chip = Chip(argument[0] - '1');
            if (const char* refused = chip_refusal(chip, settings.display_mode)) {
                dos_printf("%s", refused);
            } else {
                settings.expanded_vga = chip;
                break;
            }
        } else {
            dos_printf("\nError in display selection...........ignoring");
        }
        beep();
        win_wait_ticks(50);
        break;
    case 'F':
    case 'f':
        if (argument[0] >= '1' && argument[0] < '1' + OUTPUT_TYPES) settings.output_type = OutputType(argument[0] - '1');
        break;
    case 'M':
    case 'm': {
        long v = switch_integer(argument);
        if (v < 1 || v > DISPLAY_MODES) {
            dos_printf("\nError in display selection...........ignoring\n");
        } else if (const char* refused = chip_refusal(settings.expanded_vga, DisplayMode(v - 1))) {
            dos_printf("%s", refused);
        } else {
            settings.display_mode = DisplayMode(v - 1);
            break;
        }
        beep();
        win_wait_ticks(50);
        break;
    }
    case 'O':
        // The start directory typed as O is an output directory like any other.
        run_state.target_given = set_directory(settings.target_path, argument, TARGET_SWITCH) ? TRUE_FLAG : 0;
        break;
    case 'o': {
        long v = switch_integer(argument);
        if (v >= 1 && v <= 6) set_color_option(ColorOption(v - 1));
        else ignore_with("\nError in Color <O>ption selection...........ignoring\n");
        set_color_option(settings.color_option);
        break;
    }
    case 'P':
        set_directory(settings.picture_path, argument, PICTURE_SWITCH);
        break;
    case 'p': {
        long v = switch_integer(argument);
        if (v < 1 || v > PATTERNS) quit_with("\nError in pattern selection...........quitting");
        settings.pattern = int16_t(v - 1);
        break;
    }
    case 'Z':
    case 'z': {
        long v = switch_integer(argument);
        settings.zoom_mode = (v >= 1 && v <= ZOOM_MODES) ? int16_t(v - 1) : ZOOM_MODE_ZOOM;
        break;
    }
    default:
        unrecognised(number);
        break;
    }
}

}  // namespace

int16_t parse_switches(int count, const char* const* words)
{
    for (int i = 2; i < count; ++i) apply_switch(words[i], i - 1);
    sort_view_corners();
    win_clear(WHITE, BLUE);
    win_key_flush();
    return 0;
}

void refuse_mode_the_adapter_cannot_show()
{
    if (win_colour_adapter() || current_mode().needs_mono_adapter) return;
    quit_with("\nOnly Hercules (M11) can be shown with a monochrome adapter...........quitting\n");
}
