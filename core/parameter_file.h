// The parameter file PAVO.PRM: one line of switch words that keeps the
// user's settings from one interactive run to the next, in the start
// directory (the current directory).
#pragma once

#include <cstdint>

inline constexpr const char* PARAMETER_FILE_NAME = "PAVO.PRM";

// The reader's storage: at most this many words, each of at most
// PARAMETER_WORD_LENGTH - 1 characters.
constexpr int PARAMETER_WORDS = 20;
constexpr int PARAMETER_WORD_LENGTH = 70;

// -1 without writing when the file cannot be created, otherwise the result
// of closing it (0).
int16_t write_parameter_file();
// -1 when the file is missing or rejected ("Bad parameter file....ignoring"),
// otherwise what parse_switches() returns.
int16_t read_parameter_file();
