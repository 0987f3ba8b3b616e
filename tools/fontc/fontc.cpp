// fontc: makes the toolkit's stroke fonts from the public-domain Hershey fonts.
//
//   fontc OUT_DIR [HERSHEY_DIR]
//   fontc --help
//
// writes litt.chr, trip.chr and lcom.chr into OUT_DIR from the .jhf files in
// HERSHEY_DIR (default /usr/share/hershey-fonts). Every font is built in
// memory first; nothing is written unless all three succeed, and each file
// replaces the old one only once it is complete.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <filesystem>
#include <vector>

#include "quaverna/fileio/replace.h"
#include "tools/fontc/chr_writer.h"
#include "tools/fontc/hershey.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

// A Hershey capital is 21 units high: the scales give 7 for axis labels at
// 100 % zoom, 25 for the calendar and 29 for the banner. The calendar's font
// keeps the Hershey width (digits 20 wide), so that two-digit day numbers
// stand apart in its 50-unit week columns.
const FontRecipe kFonts[] = {
    {"litt.chr", "LITT", "rowmans.jhf", "small simplex roman, Hershey roman simplex x 1/3", 1, 3},
    {"trip.chr", "TRIP", "rowmant.jhf", "triplex roman, Hershey roman triplex x 6/5 high, x 1 wide", 6, 5, nullptr, "",
     1, 1},
    // This complex roman file puts . , : ; three units above the baseline;
    // the complex Greek file carries the complex set's own, on the baseline.
    {"lcom.chr", "LCOM", "timesr.jhf", "complex roman, Hershey complex roman x 7/5", 7, 5, "greekc.jhf", ".,:;"},
};

// Carried in every file's prologue: the data's licence asks that it travel
// with the font data.
const char kAcknowledgement[] = "The Hershey Fonts were originally created by Dr. A. V. Hershey while\r\n"
                                "working at the U. S. National Bureau of Standards.\r\n"
                                "The format of the Font data in this distribution was originally created by\r\n"
                                "James Hurt, Cognition, Inc., 900 Technology Park Drive, Billerica, MA 01821.\r\n";

const char kDefaultHersheyDir[] = "/usr/share/hershey-fonts";

bool read_file(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool load_glyphs(const fs::path& path, std::vector<HersheyGlyph>& glyphs, std::string& error) {
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read " + path.string();
        return false;
    }
    if (!parse_hershey(text, glyphs, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

constexpr char kUsage[] = "usage: fontc OUT_DIR [HERSHEY_DIR]\n"
                          "\n"
                          "Makes litt.chr, trip.chr and lcom.chr in OUT_DIR from the Hershey font files\n"
                          "(.jhf) in HERSHEY_DIR (default /usr/share/hershey-fonts). Nothing is written\n"
                          "unless all three fonts are made; each file is replaced only once complete.\n"
                          "\n"
                          "  -h, --help  show this help\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "fontc: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options_end && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && !a.empty() && a[0] == '-') {
            std::fprintf(stderr, "fontc: unknown argument '%s' (see fontc --help)\n", a.c_str());
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (names.empty() || names.size() > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path out_dir = names[0];
    const fs::path hershey_dir = names.size() == 2 ? names[1] : kDefaultHersheyDir;

    std::vector<std::vector<uint8_t>> files;
    for (const auto& recipe : kFonts) {
        std::vector<HersheyGlyph> glyphs;
        std::string error;
        if (!load_glyphs(hershey_dir / recipe.source, glyphs, error)) return fail(error);
        if (recipe.patch_source) {
            std::vector<HersheyGlyph> patch;
            if (!load_glyphs(hershey_dir / recipe.patch_source, patch, error)) return fail(error);
            for (const char* c = recipe.patch_chars; *c; ++c) {
                const size_t k = size_t(*c - kFirstChar);
                if (k >= patch.size() || k >= glyphs.size())
                    return fail(std::string(recipe.patch_source) + ": no glyph for '" + *c + "'");
                glyphs[k] = patch[k];
            }
        }
        files.emplace_back();
        if (!build_font(recipe, glyphs, kAcknowledgement, files.back(), error)) return fail(error);
    }

    // Every font is written out before any takes the place of the old one.
    std::vector<std::unique_ptr<FileReplacement>> replacements;
    for (size_t k = 0; k < files.size(); ++k) {
        replacements.push_back(std::make_unique<FileReplacement>("fontc"));
        const std::string path = (out_dir / kFonts[k].file).string();
        Result r = replacements.back()->begin(path);
        if (r) r = replacements.back()->write(files[k].data(), files[k].size());
        if (!r) return fail(r.message());
    }
    for (const auto& r : replacements)
        if (Result placed = r->commit(); !placed) return fail(placed.message());
    for (size_t k = 0; k < files.size(); ++k)
        std::printf("%s: %zu bytes\n", (out_dir / kFonts[k].file).string().c_str(), files[k].size());
    return 0;
}
