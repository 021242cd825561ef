#include "screen_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string shell_quoted(const std::string& word)
{
    std::string q = "'";
    for (char c : word) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

void ScreenRun::SetUp()
{
    char pattern[] = "/tmp/pavo-screen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directory(root / "C");
}

void ScreenRun::TearDown()
{
    // PAVO_KEEP_RUNS=1 keeps the directory of a failed test for a look.
    const char* keep = std::getenv("PAVO_KEEP_RUNS");
    if (keep && std::string(keep) == "1" && HasFailure()) {
        std::fprintf(stderr, "kept %s\n", root.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void ScreenRun::write_file(const std::filesystem::path& path, const std::string& contents) const
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string ScreenRun::read_file(const std::filesystem::path& path) const
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ScreenRun::write_targa(const std::string& name, int width, int height) const
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(width & 0xFF);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xFF);
    t[15] = char(height >> 8);
    t[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            t += char(x * 255 / width);                    // blue
            t += char(y * 255 / height);                   // green
            t += char((x + y) * 255 / (width + height));   // red
        }
    write_file(drive_c(name), t);
}

PavoRun ScreenRun::run(const std::vector<std::string>& arguments, const std::string& script,
                       const std::vector<std::string>& environment)
{
    std::string text;
    for (char c : script) text += c == '@' ? root.string() : std::string(1, c);
    write_file(root / "input.scr", text);
    std::string command = "cd " + shell_quoted(drive_c("").string()) +
                          " && env PAVO_DISPLAY=none PAVO_CLOCK=virtual PAVO_DRIVES=" +
                          shell_quoted("C=" + drive_c("").string()) +
                          " PAVO_SCRIPT=" + shell_quoted((root / "input.scr").string());
    for (const std::string& e : environment) command += " " + shell_quoted(e);
    command += " " + shell_quoted(PAVO_BINARY);
    for (const std::string& a : arguments) command += " " + shell_quoted(a);
    command += " 2>" + shell_quoted((root / "stderr.txt").string()) + " </dev/null";

    PavoRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = read_file(root / "stderr.txt");
    return result;
}

ScreenDump ScreenRun::screen(const std::string& name) const
{
    ScreenDump dump;
    std::string error;
    const std::string text = read_file(root / (name + ".txt"));
    if (!parse_screen_dump(text, dump, error)) ADD_FAILURE() << name << ": " << error;
    return dump;
}
