// Arbitrary text as a script for the interpreter with graphics, drawing on a
// call recorder, and for the checker of dosplay --check (which reads it whole,
// and the scripts it plays only from the same text). Every run plays in a fresh scratch folder with
// the file statements confined to it, no keyboard and no standard input, and
// is stopped as by a user break after a budget of statements or when the
// heap grows past a cap, so every input ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz/confined_dosio.h"
#include "fuzz/scratch.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/keys.h"
#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/script/check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_FUZZ_ASAN 1
#endif

using namespace quaverna;

#ifdef QV_FUZZ_ASAN
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

constexpr long kStepBudget = 20000;
constexpr size_t kHeapCap = size_t(512) << 20;

size_t heap_in_use() {
#ifdef QV_FUZZ_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct NoKeys : KeySource {
    bool key_waiting() override { return false; }
    int read_key(bool) override { return -1; }
};

class BoundedPic : public OOPic {
public:
    explicit BoundedPic(Recorder* r) : OOPic(r), recorder_(r) {}
    void terminate() override {
        // The drawing so far is of no interest; only its calls must be sound.
        recorder_->clear();
        if (error) return;
        if (++steps_ > kStepBudget) serror(E_USER_BREAK);
        else if (heap_in_use() > kHeapCap) serror(E_MEMORY);
    }
    void error_report(const char*) override {}

private:
    Recorder* recorder_;
    long steps_ = 0;
};

void quiet_console() {
    static NoKeys keys;
    set_console_sink([](std::string_view) {});
    set_console_keys(&keys);
    set_console_input([](std::string& line) {
        line.clear();
        return false;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (quiet_console(), fuzzing::confine_file_names(), true);
    (void)ready;
    char home[4096];
    if (::getcwd(home, sizeof home) == nullptr) std::abort();
    const std::string run_dir = fuzzing::fresh_subdir();
    if (::chdir(run_dir.c_str()) != 0) std::abort();
    // The script is also a file of the run, so that it can play itself.
    fuzzing::write_scratch(run_dir.substr(fuzzing::scratch_dir().size() + 1) + "/fuzz.vec", data, size);
    {
        Recorder recorder;
        BoundedPic slang(&recorder);
        slang.run_text(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.vec");
    }
    {
        // Every message names a place inside the text it checked.
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        CheckOptions o;
        o.locate = [](const std::string& name, const std::string&) {
            return name == "fuzz.vec" ? name : std::string();
        };
        o.read = [text](const std::string&, std::string& out) {
            out.assign(text);
            return true;
        };
        for (const CheckMessage& m : check_source(text, "fuzz.vec", o))
            if (m.line < 1 || m.column < 1 || m.text.empty()) std::abort();
    }
    fuzzing::close_all_handles();
    if (::chdir(home) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(run_dir, ec);
    return 0;
}
