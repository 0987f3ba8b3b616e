// The script language inside a program: a script held in a string draws on
// an RGB canvas, its print output and errors come to this program, and its
// variables are read afterwards. A second run shows an error with its line.
//   engine OUTDIR
#include <cstdio>
#include <string>

#include <quaverna/gfxscript/engine.h>
#include <quaverna/platform/canvas.h>
#include <quaverna/platform/imagefile.h>

using namespace quaverna;

static const char* const kScript = R"(' a fan of lines and a caption
color(1)
for i = 0 to 20
  line(20, 220, 20 + i * 15, 20)
next
font("trip.chr")
color(4)
text(40, 260, "Drawn by a script")
count = i - 1
print "lines drawn: ", count;
end
)";

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    Canvas canvas(360, 300);
    ScriptEngine engine(&canvas);
    std::string printed;
    engine.on_print([&](std::string_view text) { printed += text; });
    engine.on_error([](const ScriptEngine::Error& e) {
        std::printf("script error at line %d of '%s': %s\n", e.line, e.file.c_str(), e.message.c_str());
    });

    if (Result ran = engine.run_text(kScript, "fan.vec"); !ran) {
        std::fprintf(stderr, "engine: %s\n", ran.message().c_str());
        return 1;
    }
    std::printf("the script printed: %s", printed.c_str());
    std::printf("count = %g\n", engine.number("count").value_or(-1));

    // An error is data: the run says where, and nothing is printed by the
    // library itself.
    Result bad = engine.run_text("x = 1\ny = (2\nend\n", "broken.vec");
    std::printf("the broken script: %s\n", bad.message().c_str());

    if (Result saved = save_png(canvas, dir + "engine.png"); !saved) {
        std::fprintf(stderr, "engine: %s\n", saved.message().c_str());
        return 1;
    }
    return 0;
}
