/*
 * Runs one Xvfb child process for the test program, decodes PNG screenshots and sets copies aside
 * on request. The first start forks the server and learns its display number through a pipe; later
 * calls reuse that result, a failure included. The child's process id is shared with an exit
 * handler that ends it.
 */
#include "window_xvfb.h"

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace {

pid_t server = 0;

void stop_server()
{
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        // Cleared so that the exit handler does nothing after a failed start has already stopped
        // the child.
        server = 0;
    }
}

std::string start()
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The pipe's write end stays open across exec; display 3 comes back as "3" and a newline,
        // and start() returns ":3".
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this end, read could not see end of file from a child that exits
    // without writing, as with 127 below exec.
    close(fds[1]);
    server = pid;
    std::atexit(stop_server);
    // Xvfb writes the number of the display it took once it is ready.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop_server();
        return "";
    }
    return ":" + number;
}

}  // namespace

bool start_virtual_x_server()
{
    static const std::string display = start();
    if (display.empty()) return false;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}

std::string virtual_x_server_missing()
{
    return "Xvfb could not be started (Debian: apt-get install xvfb): the window front end is not tried";
}

bool read_png_file(const std::filesystem::path& path, RgbImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set before PNG_IMAGE_SIZE, which depends on it: three bytes a pixel, 6,220,800 for 1920 x
    // 1080.
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    const bool read = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return read;
}

void keep_for_a_person(const std::filesystem::path& shot, const std::string& name)
{
    const char* dir = std::getenv("PAVO_WINDOW_SHOTS");
    if (!dir || !*dir) return;
    // A copy that fails leaves the test's result alone.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::filesystem::copy_file(shot, std::filesystem::path(dir) / name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

void keep_for_a_person_image(const RgbImage& shot, const std::string& name)
{
    const char* dir = std::getenv("PAVO_WINDOW_SHOTS");
    if (!dir || !*dir) return;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    write_png((std::filesystem::path(dir) / name).c_str(), shot);
}
