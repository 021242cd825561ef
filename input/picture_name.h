// The picture's name, kept here and nowhere else: others read it with
// picture_name() and change it with set_picture_name. A name with
// no dot names a TARGA file: ".TGA" is added when it is opened. A name is
// usable when the name as opened, ".TGA" included, fits the reader's
// 68-byte name.
#pragma once

#include <cstddef>

constexpr std::size_t PICTURE_NAME_BUFFER = 68;   // name as opened, ".TGA" included, and its terminator

// `name` as it is opened into `file`; false (and `file` untouched) when it does not fit.
bool picture_file_name(const char* name, char (&file)[PICTURE_NAME_BUFFER]);
bool picture_name_fits(const char* name);

// Makes `name` the picture's name; false, and the name unchanged, when it does not fit.
bool set_picture_name(const char* name);
// The picture's name ("" until one is set).
const char* picture_name();

// Whether `file_name` is the picture file itself (a writer must not replace it).
bool names_picture(const char* file_name);
