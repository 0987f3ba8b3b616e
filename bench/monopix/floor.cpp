// The floor of a conversion's input and output: reads the source whole in
// blocks of 128 KiB, as monopix does, and writes a result of the given size
// the way monopix puts its result in place (a temporary beside it, flushed,
// renamed over it, and the folder flushed so that the new name is on the
// disk too), converting nothing.
//   floor SOURCE RESULT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: floor SOURCE RESULT BYTES\n");
        return 2;
    }
    std::vector<char> block(128 * 1024);
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    while (::read(in, block.data(), block.size()) > 0) {}
    ::close(in);
    const std::string temp = std::string(argv[2]) + ".floor-tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    for (long left = std::atol(argv[3]); left > 0;) {
        const ssize_t put = ::write(out, block.data(), size_t(std::min<long>(left, long(block.size()))));
        if (put <= 0) return 1;
        left -= put;
    }
    if (::fsync(out) != 0 || ::close(out) != 0) return 1;
    if (::rename(temp.c_str(), argv[2]) != 0) return 1;
    const std::string result = argv[2];
    const size_t slash = result.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : result.substr(0, slash);
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (d < 0) return 1;
    const int synced = ::fsync(d);
    ::close(d);
    return synced == 0 ? 0 : 1;
}
