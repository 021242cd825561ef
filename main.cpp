// PAVO for Linux: boots the emulated PC and runs the program on it.
//
// Two words are answered before the machine starts, because they are about
// this build rather than a run of the program: --version and --help (or -h,
// which names no picture a person would have). Every
// other command line is PAVO's own, exactly as on DOS.
#include "core/startup.h"
#include "platform/machine.h"

#include <cstdio>
#include <cstring>

namespace {

// One string literal pieced together by the compiler, so each piece carries its own line end and a
// missing one would join two lines on the screen. The defaults, switch ranges and exit statuses
// are written out by hand here, and nothing ties them to the code that applies them: a change
// there needs one here. Each double backslash prints as one, which is why the right column of the
// ODIR line looks one place off in the source.
constexpr const char* HELP_TEXT =
    "Usage:\n"
    "  pavo                      the control screen (uses the digitizer card)\n"
    "  pavo /F                   the control screen without the card\n"
    "  pavo /P                   the card runs PAL video (/FP or /PF: both)\n"
    "  pavo PICTURE [SWITCH...]  batch run: convert PICTURE with the built-in\n"
    "                            defaults and the switches, save it, and exit\n"
    "  PICTURE is a TARGA file (.TGA .WIN .BPX .VST, board .PIX) or a photo:\n"
    "  PNG, JPEG, WebP, HEIC or AVIF, made upright and in sRGB as it is read.\n"
    "  The defaults: M4 (EGA 640x200), p1, Z1, B0.0, D0, o1, E1, F1 (PIK); the PIK\n"
    "  goes to the current directory, a PCX or GIF beside the picture.\n"
    "\n"
    "Switches (one word each, no separator before the value; a leading \"/\" is\n"
    "not part of a switch):\n"
    "  Bn.n   brightness -5.0 .. 5.0            Dn   error diffusion 0..10\n"
    "  En     1 Video7, 2 Tseng, 3 Paradise     Fn   1 PIK, 2 PCX, 3 GIF\n"
    "  Mn     display mode 1..11:               on   palette option 1..6\n"
    "         1 CGA 320x200      2 CGA 640x200-BW   3 EGA 320x200\n"
    "         4 EGA 640x200      5 EGA 640x350      6 VGA 320x200x256\n"
    "         7 VGA 640x480x16   8 VGA+ 640x400     9 VGA+ 640x480\n"
    "        10 VGA+ 800x600    11 Hercules\n"
    "         palette options: 1 optimize, 2 default, 3 VGA 64 grays,\n"
    "         4 VGA 16 grays, 5 VGA load DAC, 6 VGA save DAC (pavo.dac)\n"
    "  pn     1 Dithered, 2 Line Art            Zn   1 ZOOM, 2 SCREEN RES,\n"
    "  C      use the digitizer card                 3 POSTAGE STAMP\n"
    "  ODIR\\  directory for output files       PDIR\\ directory for pictures\n"
    "An interactive run keeps its settings in PAVO.PRM in the start directory.\n"
    "\n"
    "Environment:\n"
    "  PAVO_DISPLAY  terminal | window | none  (default: the terminal for an\n"
    "                interactive run at a terminal, none (headless, text to\n"
    "                standard output) otherwise); F12 shows the VISION 16\n"
    "                board's monitor and back; in the window F11 saves a\n"
    "                screenshot (pavo001.png ...), Alt-Enter is the whole\n"
    "                screen and back\n"
    "  PAVO_SCRIPT   file of timed keys, clicks and screen dumps to feed the run\n"
    "  PAVO_DRIVES   drive mapping, e.g. C=/home/me/pictures;A=/tmp/floppy\n"
    "                (default: C: is the directory PAVO starts in)\n"
    "  PAVO_ADAPTER  colour (VGA with Super VGA) | mono (Hercules)\n"
    "  PAVO_BOARD    present | absent  (the VISION 16 digitizer board)\n"
    "  PAVO_VIDEO    the board's video source: a picture file (TARGA or a photo),\n"
    "                or none\n"
    "  PAVO_MOUSE    present | none\n"
    "  PAVO_CLOCK    real | virtual\n"
    "  EV680         board port, memory window and video parameters\n"
    "  PAVO_DISK_FREE  bytes free per drive, e.g. C=100000 (a small disk for trials)\n"
    "  TSTAMP        postage stamp size, a fraction above 0 up to 1 (default 0.2)\n"
    "  TMPDIR        where a run-length picture's private work file is made (/tmp)\n"
    "\n"
    "Exit status:\n"
    "  0    a batch run wrote its output file; an interactive run ended\n"
    "  1    a switch ended the run (\"...quitting\", or \"y\" to the quit question;\n"
    "       also a display mode the monochrome adapter cannot show)\n"
    "  2    a PAVO_ variable, the drive mapping, PAVO_SCRIPT or PAVO_VIDEO refused\n"
    "  3    the machine could not go on (input that cannot come)\n"
    "  4    the picture could not be read\n"
    "  5    the output file was not written (a failed or refused save, an abort)\n"
    "  128+n  ended by signal n (SIGINT 130, SIGTERM 143, SIGHUP 129, SIGPIPE 141, ...)\n";

}  // namespace

// Each of the two early answers returns before machine_run_program is reached, so neither depends
// on the machine starting. Otherwise the arguments go on unchanged, and what the machine returns
// is the exit status.
int main(int argc, char** argv)
{
    // The count is tested first because with no arguments argv[1] is a null pointer, which strcmp
    // must not be given. It also demands that the word stand alone: "pavo --version x" has an argc
    // of 3 and goes to the machine as a PAVO command line.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // The date and time are those of compiling main.cpp, so a build that recompiles only other
        // files keeps the old stamp.
        std::printf(" PAVO Ver 1.83\nPAVO for Linux, build of %s %s\n", __DATE__, __TIME__);
        return 0;
    }
    // The inner parentheses keep the count test in front of both comparisons; without them "-h"
    // would be compared even when argv[1] is null. Case counts, so "-H" goes on to the machine.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(" PAVO Ver 1.83\n", stdout);
        // Written as it stands, not as a printf format, so a percent sign in the text would need
        // no doubling.
        std::fputs(HELP_TEXT, stdout);
        return 0;
    }
    // pavo_main is handed over as a function, not called here, while the batch question is settled
    // from the command line before machine_run_program is entered.
    return machine_run_program(argc, argv, pavo_main, is_batch_command_line(argc, argv));
}
