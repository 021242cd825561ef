// The process floor of a batch conversion on this machine: a process that
// reads a picture file whole, copies it once in memory, and writes a file of
// the given size. Nothing a conversion does can take less.
//
//   process_floor PICTURE OUTPUT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: process_floor PICTURE OUTPUT BYTES\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    std::vector<char> picture;
    char block[65536];
    for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) picture.insert(picture.end(), block, block + n);
    close(in);
    std::vector<char> copy(picture.size());
    std::memcpy(copy.data(), picture.data(), picture.size());
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    std::vector<char> output(bytes, copy.empty() ? 0 : copy[copy.size() / 2]);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    const bool ok = write(out, output.data(), output.size()) == ssize_t(output.size());
    return close(out) == 0 && ok ? 0 : 1;
}
