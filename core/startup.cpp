// Start-up and the batch run: the top of the program.
#include "core/startup.h"

#include "board/board_library.h"
#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/converter.h"
#include "core/batch_names.h"
#include "core/exit_status.h"
#include "core/mouse_calls.h"
#include "core/parameter_file.h"
#include "core/services.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "core/switches.h"
#include "input/picture_loader.h"
#include "screen/board_tool_buttons.h"
#include "input/picture_name.h"
#include "input/picture_reader.h"
#include "output/output_file.h"
#include "output/pcx_output.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/control_loop.h"
#include "screen/control_screen.h"
#include "screen/options.h"
#include "screen/picture_browser.h"

#include <cstring>

namespace {

constexpr uint8_t MOUSE_INTERRUPT = 0x33;

// The logo, for the person at the screen: drawn only where the display can
// be seen (the text mode that follows leaves nothing of it to the program).
void show_logo()
{
    static uint8_t logo_palette[PCX_PALETTE_BUFFER_SIZE];
    constexpr int PCX_VGA_320X200X256 = 8, PCX_EGA_640X200X16 = 3;
    if (gfx_set_mode(0x13)) {
        pcx_set_display_type(PCX_VGA_320X200X256);
        if (pcx_read_file_palette(PCX_VGA_320X200X256, "kdovga.pcx", logo_palette) == PCX_OK) {
            pcx_set_palette(PCX_VGA_320X200X256, logo_palette);
            if (display_seen()) pcx_display_file("kdovga.pcx", 0, 0, 0);
            win_wait_ticks(20);
        }
    } else if (gfx_set_mode(0x0E)) {
        pcx_set_display_type(PCX_EGA_640X200X16);
        // The EGA logo's colours are kept in the picture of the girl.
        if (pcx_read_file_palette(PCX_EGA_640X200X16, "girlega.pcx", logo_palette) == PCX_OK) {
            pcx_set_palette(PCX_EGA_640X200X16, logo_palette);
            if (display_seen()) pcx_display_file("kdoega.pcx", 0, 0, 0);
            win_wait_ticks(20);
        }
    }
}

// start_dir is the current directory with a trailing backslash: file names
// are appended to it directly.
void read_start_directory()
{
    char directory[PATHLENGTH] = {};
    // One byte is kept back for the backslash. A directory too deep for the
    // paths (DOS itself never has one at start-up) gives way to its drive's root.
    if (win_get_current_directory(directory, sizeof directory - 1) != 0 || directory[0] == '\0') {
        directory[0] = char('A' + dos_get_drive());
        std::strcpy(directory + 1, ":\\");
    }
    size_t length = std::strlen(directory);
    if (directory[length - 1] != '\\') std::strcat(directory, "\\");
    std::strcpy(run_state.start_dir, directory);
    std::strcpy(settings.picture_path, directory);
    std::strcpy(settings.target_path, directory);
}

void first_argument_switches(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] != '/') return;
    for (int i = 1; i <= 2 && argv[1][i] != '\0'; ++i) {
        char c = argv[1][i];
        if (c == 'f' || c == 'F') {
            run_state.card_present = 0;
            run_state.board_active = 0;
        } else if (c == 'p' || c == 'P') {
            run_state.pal_video = TRUE_FLAG;
        }
    }
}

void card_warning_screen()
{
    win_clear(WHITE, BLUE);
    win_print(12, 20, "Possible Problem with Digitizing Card Setup", WHITE, BLUE);
    win_print(13, 20, "To Run PAVO without a card use......PAVO/F", WHITE, BLUE);
    win_print(20, 20, "WARNING: PAVO MAY NOT FUNCTION CORRECTLY", RED, LIGHTGREY);
    win_print(23, 20, "Any Key To Run PAVO Without Confirming Card", WHITE, BLUE);
    win_key_read();
    win_clear(WHITE, BLUE);
}

// A driver answers the reset with AX = FFFFh. An empty vector, or one that
// points at an IRET, means no driver, and the reset is not even tried.
void setup_mouse()
{
    if (!interrupt_vector_present(MOUSE_INTERRUPT)) return;
    if (mouse_function(0).ax != 0xFFFF) return;
    run_state.mouse_present = TRUE_FLAG;
    set_mouse_position(24, 24);
    // Software text cursor: keep no screen bits, show an up-arrow (18h) in
    // bright white on light grey.
    mouse_function(10, 0, 0x0000, 0x7F18);
    set_mouse_range(632, 192);
    hide_mouse();
}

// What the run adds to the way out: the outlines it drew on the board's
// monitor come off, and an interactive run keeps its settings in PAVO.PRM.
void leave_run()
{
    if (run_state.spot_meter_on) erase_outline(spot_outline);
    if (run_state.crop_on) erase_outline(crop_outline);
    if (!run_state.batch_mode && write_parameter_file() != 0) {
        // On the empty row above the output file name, long enough to be read.
        win_set_cursor(21, 0);
        dos_printf("Can't write parameter file PAVO.PRM, settings not kept.......quitting");
        win_wait_ticks(50);
    }
}
const bool run_exit_installed = (set_exit_steps(leave_run), true);

}  // namespace

void run_batch(int argc, char** argv, bool picture_named)
{
    exit_status = EXIT_NOT_WRITTEN;
    run_state.batch_mode = TRUE_FLAG;
    run_state.card_present = 0;
    run_state.board_active = 0;
    select_picture(0);
    parse_switches(argc, argv);
    refuse_mode_the_adapter_cannot_show();
    card_check();

    char picture[NAMELENGTH + PATHLENGTH];
    batch_picture_name(argv[1], picture);
    const bool named = picture_named && set_picture_name(picture);
    if (picture_named && !named)
        dos_report_cause("%s: the name is too long for a DOS path (%zu characters, at most %d with its extension)", picture,
                         std::strlen(picture), int(PICTURE_NAME_BUFFER) - 1);
    const bool loaded = named && load_picture_on_screen(picture) == 0;
    if (!loaded) {
        exit_status = EXIT_PICTURE;
        dos_printf("Can't locate and open picture.......quitting");
        win_wait_ticks(50);
        exit_program();
    }
    // A picture cut short converts what it holds; the person running the batch is told.
    if (const int32_t missing = loaded_rows_missing(); missing > 0)
        dos_report_cause("the picture file ends early: %ld of its rows are missing", long(missing));
    const ConversionResult conversion = convert_picture(conversion_job());
    // The picture is read no more: its work file goes now, so that once the
    // output has its name the run has nothing left to do but end.
    if (!run_state.board_active) picture_close();
    dos_run_ends_with_next_file();

    // The output file's name is made from the picture's name.
    char name[NAMELENGTH + PATHLENGTH];
    const std::string directory = batch_output_name(name);
    if (write_output_file(conversion, name, directory.c_str()).status == 0) exit_status = EXIT_DONE;
}

bool is_batch_command_line(int argc, char** argv)
{
    // A lone host path ("/tmp/x.tga") names a picture, whether or not it exists.
    return argc >= 2 && (argv[argc - 1][0] != '/' || (argc == 2 && dos_is_host_path(argv[1])));
}

int pavo_main(int argc, char** argv)
{
    dos_set_program_exit(exit_program);
    win_hide_cursor();
    pcx_init(pcx_palette_buffer);
    show_logo();
    enter_text_mode();
    mark_outlines_not_drawn();
    frame_setup();
    build_square_table();
    read_start_directory();
    // A host path of an existing picture (from the shell's completion) is
    // seen through a drive made for its directory; "/F" stays a switch.
    // A host path that names no picture is a picture that cannot be read,
    // not a switch word: "/tmp/x/missing.tga" turns on neither PAL nor no-card.
    static char host_picture[NAMELENGTH];
    const int host_path = argc >= 2 ? dos_map_host_file(argv[1], host_picture, sizeof host_picture) : 0;
    if (host_path > 0) argv[1] = host_picture;
    if (host_path == 0) first_argument_switches(argc, argv);

    if (host_path < 0 || is_batch_command_line(argc, argv)) {
        run_batch(argc, argv, host_path >= 0);
        exit_program();
    }

    if (card_check() == -1) card_warning_screen();
    if (argc <= 2) {
        read_parameter_file();
        // A palette option the parameter file gave that its mode lacks is
        // refused as a mode change refuses it, once the mode's button shows.
        draw_control_screen(refuse_missing_color_option);
        edit_picture_path(false);
    }
    picture_list.selected_name[0] = '\0';
    picture_list.typed_name[0] = '\0';
    build_picture_list();
    draw_picture_list();
    setup_mouse();
    control_loop();
}
