// The process floor of a batch conversion on this machine: a process that
// reads a picture file whole, copies it once in memory, and writes a file of
// the given size as pavo writes its files (a new file, renamed over the old
// one). Nothing a conversion does can take less.
//
//   process_floor PICTURE OUTPUT BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: process_floor PICTURE OUTPUT BYTES\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0) return 1;
    std::vector<char> picture(size_t(info.st_size));
    size_t got = 0;
    for (ssize_t n; got < picture.size() && (n = read(in, picture.data() + got, picture.size() - got)) > 0;) got += size_t(n);
    close(in);
    std::vector<char> copy(got);
    if (got) std::memcpy(copy.data(), picture.data(), got);
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    std::vector<char> output(bytes, copy.empty() ? 0 : copy[copy.size() / 2]);
    const std::string temporary = std::string(argv[2]) + ".tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    const bool ok = write(out, output.data(), output.size()) == ssize_t(output.size());
    if (close(out) != 0 || !ok) return 1;
    return std::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
