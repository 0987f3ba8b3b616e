// slrun: runs one script file with the plain interpreter (no graphics).
//   slrun FILE     exit status 0 when the script ran without an error, else 1
#include <cstdio>
#include <cstring>

#include "quaverna/script/slang.h"

using namespace quaverna;

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: slrun FILE\n");
        return argc == 2 ? 0 : 2;
    }
    Slang slang;
    bool ok = slang.run_file(argv[1]);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
