// The output file name on the bottom line of the control screen and the
// "OUTPUT FILE" button that picks its format: the name's extension rule,
// the checks of a typed name with their warnings, and the last usable
// output directory kept in target_path.
#pragma once

#include "core/settings.h"
#include "screen/control_layout.h"

#include <cstddef>
#include <cstdint>

// The name the converted picture is saved under; it may hold a drive and
// directories. run_state.output_name_valid says whether it was accepted.
const char* current_output_name();
// Makes `name` the output name (its first PATHLENGTH - 1 characters); the
// field is drawn again by draw_output_name.
void set_output_name(const char* name);
// Empty name (start-up state).
void reset_output_name();

constexpr int OUTPUT_NAME_ROW = control_layout.output_name.row0;
constexpr int OUTPUT_NAME_COLUMN = control_layout.output_name.column0;
constexpr int OUTPUT_NAME_EDIT_WIDTH = 41;

// ".PIK", ".PCX", ".GIF" by output_type.
const char* output_extension(OutputType type);
// The name a save writes to: the output name, with the extension the
// program gave it in lower case, as a batch run names its files
// (SAMPLE.gif beside SAMPLE.pik); an extension the person typed stays as
// typed. The field goes on showing the name in capitals.
void name_to_save_under(char* file, size_t size);

// The handler of the output type button: the next format, the name's extension with it.
void next_output_type();
// The handler of the output name field: edit, then check the name.
void edit_output_name();
// "OUTPUT FILE" at (13, 28) and the type at (14, 28), black on light grey.
void draw_output_type();
// 45 blanks at (23, 1), then output_name, black on light grey.
void draw_output_name();
// Cuts the name at ".PCX", ".PIK" or ".GIF" and gives it the extension of
// output_type unless it holds a dot or names a directory; redraws the field.
void fix_output_extension();
// The proposed name for picture `picture` (a list entry, or "" for none):
// target_path + the name up to its first "." + the extension; drawn, and
// when that file exists already, accepted with the overwrite caution.
void propose_output_name(const char* picture);

// A warning in the output name field: the beep, `text` at (23, 1) in fg on
// bg for 25 ticks, then the field as it was.
void warn_output_name(const char* text, uint8_t fg, uint8_t bg);

// target_path becomes the directory part of `name` (up to its last "\" or ":")
// when that directory is writable.
void remember_output_dir(const char* name);
