#include "screen/output_name.h"

#include "core/drive_checks.h"
#include "core/services.h"
#include "core/state_reset.h"
#include "output/output_formats.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/winlib.h"
#include "screen/edit_field.h"
#include "core/mouse_calls.h"
#include "output/output_name.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
char output_name[PATHLENGTH];
// The person typed the extension the name has (else the program gave it).
bool extension_typed = false;
}  // namespace

const char* current_output_name() { return output_name; }

void set_output_name(const char* name) { std::snprintf(output_name, sizeof output_name, "%s", name); }

void reset_output_name()
{
    std::memset(output_name, 0, sizeof output_name);
    extension_typed = false;
}
PAVO_STATE_RESET(reset_output_name);

namespace {

constexpr int OUTPUT_NAME_CELLS = cells_of(control_layout.output_name);
constexpr int WARNING_TICKS = 25;

// Exactly 45 characters with the final blank, so it covers the field and no tail of the name shows
// beside it.
constexpr const char* CAUTION_EXISTS = "CAUTION: File exists and will be overwritten ";

// A plain file of exactly that name (a directory is none, nor is a wildcard).
bool names_existing_file(const char* name)
{
    if (std::strpbrk(name, "*?")) return false;
    DosFindData found;
    return win_find_first(name, 0, found) == 0;
}

// The save would replace a plain file (a directory is none, nor is a
// wildcard): the file the save makes of the name (for a PIK its base name
// in the current directory: SUB\OUT.PIK saves OUT.pik).
bool file_exists(const char* name)
{
    if (std::strpbrk(name, "*?")) return false;
    const OutputFormatRow* format = output_format(settings.output_type);
    return dos_create_replaces(format ? output_file_name(name, *format).file.c_str() : name);
}

// Judged by the last character alone: "C:\OUT\" and "A:" name directories, "C:\OUT" counts as a
// file name, and so does an empty name.
bool names_directory(const char* name)
{
    size_t length = std::strlen(name);
    return length > 0 && (name[length - 1] == '\\' || name[length - 1] == ':');
}

}  // namespace

const char* output_extension(OutputType output_type)
{
    const OutputFormatRow* format = output_format(output_type);
    return format ? format->extension : "";
}

namespace {

// The name ends with the extension of the current output type.
bool has_own_extension(const char* name)
{
    const char* extension = output_extension(settings.output_type);
    const size_t length = std::strlen(name), extension_length = std::strlen(extension);
    return extension_length > 0 && length >= extension_length &&
           std::strcmp(name + length - extension_length, extension) == 0;
}

}  // namespace

void name_to_save_under(char* file, size_t size)
{
    std::snprintf(file, size, "%s", output_name);
    if (extension_typed || !has_own_extension(file)) return;
    for (char* c = file + std::strlen(file) - std::strlen(output_extension(settings.output_type)); *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}

void draw_output_type()
{
    const OutputFormatRow* format = output_format(settings.output_type);
    const CellRect& r = control_layout.output_type;
    win_print(r.row0, r.column0, "OUTPUT FILE", BLACK, LIGHTGREY);
    win_print(r.row1, r.column0, format ? format->label : "           ", BLACK, LIGHTGREY);
}

void draw_output_name()
{
    // The field holds 45 cells; the rest of a longer name would run over its frame.
    draw_field(OUTPUT_NAME_ROW, OUTPUT_NAME_COLUMN, OUTPUT_NAME_CELLS, output_name);
}

void warn_output_name(const char* text, uint8_t fg, uint8_t bg)
{
    beep();
    win_print(OUTPUT_NAME_ROW, OUTPUT_NAME_COLUMN, text, fg, bg);
    win_wait_ticks(WARNING_TICKS);
    draw_output_name();
}

void fix_output_extension()
{
    if (!output_name[0]) return;
    // Only the program's own extensions, in capitals, are taken off.
    for (const OutputFormatRow& format : OUTPUT_FORMATS)
        if (char* at = std::strstr(output_name, format.extension)) *at = '\0';
    const char* extension = output_extension(settings.output_type);
    if (!std::strchr(output_name, '.') && !names_directory(output_name) &&
        std::strlen(output_name) + std::strlen(extension) < sizeof output_name)
        std::strcat(output_name, extension);
    draw_output_name();
}

void propose_output_name(const char* picture)
{
    std::memset(output_name, 0, sizeof output_name);
    extension_typed = false;
    std::snprintf(output_name, sizeof output_name, "%s", settings.target_path);
    // The picture's own extension goes; a dot in the directory stays.
    size_t length = std::strlen(output_name);
    for (const char* c = picture; *c && *c != '.' && length + 1 < sizeof output_name; ++c)
        output_name[length++] = *c;
    output_name[length] = '\0';
    fix_output_extension();
    if (file_exists(output_name)) {
        run_state.output_name_valid = TRUE_FLAG;
        warn_output_name(CAUTION_EXISTS, WHITE, RED);
    }
}

void next_output_type()
{
    settings.output_type = following_output_type(settings.output_type);
    extension_typed = false;
    draw_output_type();
    fix_output_extension();
    draw_output_name();
    if (file_exists(output_name)) {
        run_state.output_name_valid = TRUE_FLAG;
        warn_output_name(CAUTION_EXISTS, WHITE, RED);
    }
}

void edit_output_name()
{
    win_key_flush();
    hide_mouse();
    run_state.output_name_valid = 0;
    // The field has 45 cells but an edit holds 41 characters: show what is edited.
    fit_to_width(output_name, OUTPUT_NAME_EDIT_WIDTH);
    draw_output_name();
    win_set_cursor(OUTPUT_NAME_ROW, OUTPUT_NAME_COLUMN);
    win_underline_cursor();
    edit_field(output_name, OUTPUT_NAME_ROW, OUTPUT_NAME_COLUMN, OUTPUT_NAME_EDIT_WIDTH, EditMode::upper,
               edit_read_key());
    win_hide_cursor();
    show_mouse();

    if (!output_name[0]) std::strcpy(output_name, run_state.start_dir);
    extension_typed = has_own_extension(output_name);
    fix_output_extension();

    if (floppy_missing(output_name)) {
        warn_output_name("             Drive Not Available             ", WHITE, RED);
        return;
    }
    if (!win_qualify_path(output_name)) {
        warn_output_name("              Invalid File Name              ", WHITE, RED);
        remember_output_dir(output_name);
        return;
    }
    if (file_exists(output_name)) {
        run_state.output_name_valid = TRUE_FLAG;
        warn_output_name(CAUTION_EXISTS, WHITE, RED);
        remember_output_dir(output_name);
        return;
    }
    // The file named exists, but the save replaces nothing (a PIK goes to
    // the current directory): the name is good, and there is nothing to warn of.
    if (names_existing_file(output_name)) {
        remember_output_dir(output_name);
        run_state.output_name_valid = TRUE_FLAG;
        return;
    }
    if (names_directory(output_name)) {
        if (!dir_is_writable(output_name))
            warn_output_name("         Path Not Found as specified         ", WHITE, BLACK);
        remember_output_dir(output_name);
        return;
    }
    if (!can_create_file(output_name)) {
        warn_output_name("     Cannot Open Output File As Specified    ", WHITE, BLACK);
        remember_output_dir(output_name);
        return;
    }
    remember_output_dir(output_name);
    run_state.output_name_valid = TRUE_FLAG;
}

void remember_output_dir(const char* name)
{
    const char* last = std::strrchr(name, '\\');
    const char* colon = std::strrchr(name, ':');
    // The later of the last "\" and the last ":" ends the directory: "C:\OUT\SHIP.GIF" gives
    // "C:\OUT\", "A:SHIP.GIF" gives "A:", and a name with neither gives an empty directory.
    if (!last || (colon && colon > last)) last = colon;
    std::string directory = last ? std::string(name, size_t(last - name + 1)) : std::string();
    // The length is checked before the copy; if either test fails, the earlier target_path stays.
    if (directory.size() < sizeof settings.target_path && dir_is_writable(directory.c_str()))
        std::strcpy(settings.target_path, directory.c_str());
}

