// Small pictures the tests make for the program to read.
#pragma once

#include <string>

// A 24-bit uncompressed TARGA file, bottom row first: blue grows to the
// right, green upwards, red along the diagonal.
std::string targa_ramp(int width, int height);
