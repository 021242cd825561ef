// A virtual X server for the window's tests, and PNG files read back.
#pragma once

#include "platform/render.h"

#include <filesystem>
#include <string>

// Starts Xvfb (a 1920 x 1080 screen) once for the test program and points
// DISPLAY at it, with SDL's silent audio driver, so that no window opens on
// the desktop of whoever runs the tests. False when Xvfb cannot be started.
bool start_virtual_x_server();
std::string virtual_x_server_missing();

// An 8-bit RGB picture of a PNG file; false when it cannot be read.
bool read_png_file(const std::filesystem::path& path, RgbImage& image);

// With PAVO_WINDOW_SHOTS naming a directory, a copy of the screenshot goes
// there under `name`, for a person to look at.
void keep_for_a_person(const std::filesystem::path& shot, const std::string& name);
// The same for a screenshot taken in the test's own process.
void keep_for_a_person_image(const RgbImage& shot, const std::string& name);
