// Plays one script file as the player does, polling the keyboard before every
// statement and stopping with a user break when a key is waiting.
#include <cstdio>

#include "quaverna/platform/console.h"
#include "quaverna/script/slang.h"

using namespace quaverna;

namespace {
class BreakableSlang : public Slang {
public:
    void terminate() override {
        if (!failed() && console_kbhit()) {
            console_getch();
            serror(E_USER_BREAK);
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    BreakableSlang slang;
    const bool ok = slang.run_file(argv[1]);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
